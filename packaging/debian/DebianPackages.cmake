# The Debian packages, made by CPack (cpack -G DEB, one run per package: scripts/release):
#   korvel-service-kit      upgrader, sdprep and upgrader-cli in /opt/korvel/service-kit with
#                           Bin/ beside them, on the PATH, with their desktop integration
#   korvel-transponder-sim  the simulated transponder, for trying the kit without a unit
# Included from packaging/CMakeLists.txt, whose variables it uses.

set(debian ${CMAKE_CURRENT_SOURCE_DIR}/debian)
set(staged ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${staged}/links ${staged}/man ${staged}/doc)

find_program(KIT_GZIP gzip REQUIRED)
# gzip -9n as Debian wants it (no name, no time stamp), at configure time: the install then
# needs nothing that only a full build makes. `file` joins CMAKE_CONFIGURE_DEPENDS.
function(kit_gzip file output)
  execute_process(COMMAND ${KIT_GZIP} -9nc ${file} OUTPUT_FILE ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# A symbolic link made in the build folder, installed as a link.
function(kit_install_link target name destination component)
  file(CREATE_LINK ${target} ${staged}/links/${name} SYMBOLIC)
  install(FILES ${staged}/links/${name} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# ---- korvel-service-kit ----
# The settings are a configuration file of the system, which an administrator may edit (a
# unit with a programmed key) and an upgrade keeps; the upgrader reads it beside itself.
install(FILES ${PROJECT_SOURCE_DIR}/wizard/upgrader.ini DESTINATION etc/korvel/service-kit
        COMPONENT kit PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
kit_install_link(/etc/korvel/service-kit/upgrader.ini upgrader.ini ${kit_folder} kit)
# sdprep reads Bin below its current directory: its command on the PATH and its desktop entry
# alike start it in the folder whose Bin the upgrader would use.
install(PROGRAMS ${debian}/sdprep-in-package-folder DESTINATION ${kit_folder} COMPONENT kit)
kit_install_link(/${kit_folder}/upgrader upgrader usr/bin kit)
kit_install_link(/${kit_folder}/upgrader-cli upgrader-cli usr/bin kit)
kit_install_link(/${kit_folder}/sdprep-in-package-folder sdprep usr/bin kit)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/com.korvel.upgrader.desktop
              ${CMAKE_CURRENT_SOURCE_DIR}/desktop/com.korvel.sdprep.desktop
        DESTINATION usr/share/applications COMPONENT kit)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/korvel-service-kit.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps COMPONENT kit)
# SOURCE_DATE_EPOCH (scripts/release sets it to the commit's time) makes the dates repeatable.
string(TIMESTAMP kit_release_date "%Y-%m-%d" UTC)
string(TIMESTAMP kit_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(application upgrader sdprep)
  set(metainfo com.korvel.${application}.metainfo.xml)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/metainfo/${metainfo}.in ${staged}/${metainfo} @ONLY)
  install(FILES ${staged}/${metainfo} DESTINATION usr/share/metainfo COMPONENT kit)
endforeach()

# Every rules file of packaging/udev (the serial adapter's), every manual page of
# packaging/man: each page goes with the package of its program.
file(GLOB udev_rules CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/udev/*.rules)
if(udev_rules)
  install(FILES ${udev_rules} DESTINATION usr/lib/udev/rules.d COMPONENT kit)
endif()
file(GLOB manual_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.1)
foreach(page IN LISTS manual_pages)
  get_filename_component(name ${page} NAME)
  kit_gzip(${page} ${staged}/man/${name}.gz)
  set(component kit)
  if(name STREQUAL "transponder-sim.1")
    set(component simulator)
  endif()
  install(FILES ${staged}/man/${name}.gz DESTINATION usr/share/man/man1 COMPONENT ${component})
endforeach()

# ---- korvel-transponder-sim ----
if(TARGET transponder-sim)
  install(TARGETS transponder-sim RUNTIME DESTINATION usr/bin COMPONENT simulator OPTIONAL)
endif()

# ---- names, versions, documents and the packages' descriptions ----
# Kits with firmware are one package whose versions order by the kit's version first and then
# by the firmware's, so that a newer kit or a newer firmware is an ordinary upgrade and an older
# one a downgrade. The kit without firmware is a package of its own: it takes the place of a kit
# with firmware, and one of those its place, only when the user chooses that package, never as
# an upgrade or a downgrade; the settings in /etc go over unchanged.
if(kit_firmware_version)
  set(kit_deb_name korvel-service-kit)
  set(kit_deb_other korvel-service-kit-no-firmware)
  set(kit_deb_version "${PROJECT_VERSION}+fw${kit_firmware_version}")
  set(kit_firmware_words "with firmware ${kit_firmware_version}")
else()
  set(kit_deb_name korvel-service-kit-no-firmware)
  set(kit_deb_other korvel-service-kit)
  set(kit_deb_version "${PROJECT_VERSION}")
  set(kit_firmware_words "without firmware")
endif()
set(KIT_PACKAGE_MAINTAINER "KORVEL Service <service@korvel.com>" CACHE STRING
    "Maintainer of the Debian packages")

foreach(package ${kit_deb_name} korvel-transponder-sim)
  if(package STREQUAL kit_deb_name)
    set(component kit)
    set(changelog_version ${kit_deb_version})
    set(changelog_entry "Service kit ${PROJECT_VERSION} ${kit_firmware_words}.")
  else()
    set(component simulator)
    set(changelog_version ${PROJECT_VERSION})
    set(changelog_entry "Transponder simulator of the service kit ${PROJECT_VERSION}.")
  endif()
  configure_file(${debian}/changelog.in ${staged}/doc/${package}.changelog @ONLY)
  kit_gzip(${staged}/doc/${package}.changelog ${staged}/doc/${package}.changelog.gz)
  install(FILES ${staged}/doc/${package}.changelog.gz DESTINATION usr/share/doc/${package}
          RENAME changelog.gz COMPONENT ${component})
  install(FILES ${debian}/copyright DESTINATION usr/share/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${debian}/korvel-service-kit.lintian-overrides DESTINATION usr/share/lintian/overrides
        RENAME ${kit_deb_name} COMPONENT kit)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog.in)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE kit_deb_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(kit_deb_file
    korvel-service-kit_${PROJECT_VERSION}_${kit_firmware_name}_${kit_deb_architecture}.deb)
set(sim_deb_file korvel-transponder-sim_${PROJECT_VERSION}_${kit_deb_architecture}.deb)
file(APPEND ${kit_release_names}
  "kit_deb=${kit_deb_file}\n"
  "kit_deb_package=${kit_deb_name}\n"
  "simulator_deb=${sim_deb_file}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel-service-kit)
set(CPACK_PACKAGE_VENDOR KORVEL)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.korvel.com/)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_KIT_PACKAGE_NAME ${kit_deb_name})
set(CPACK_DEBIAN_KIT_FILE_NAME ${kit_deb_file})
set(CPACK_DEBIAN_KIT_PACKAGE_CONFLICTS ${kit_deb_other})
set(CPACK_DEBIAN_KIT_PACKAGE_REPLACES ${kit_deb_other})
set(CPACK_DEBIAN_KIT_PACKAGE_CONTROL_EXTRA ${debian}/conffiles)
# The fonts that stand in for Arial and MS Sans Serif; the opener of the maker's web page.
set(CPACK_DEBIAN_KIT_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_KIT_DESCRIPTION
"firmware upgrade and SD card tools for KORVEL AIS Class B transponders
The service kit of the KORVEL AIS Class B transponder: upgrader, a three-page
wizard that finds the unit on a USB serial port, shows its firmware version
beside the firmware package's and upgrades it through the unit's serial
bootloader; upgrader-cli, the same wizard on a terminal; and sdprep, which
copies the firmware package onto a FAT32 SD card.
.
This package is the kit ${kit_firmware_words}. A kit with firmware
(korvel-service-kit) and the kit without (korvel-service-kit-no-firmware)
each take the other's place when installed, and keep its settings. A newer
firmware package goes into ~/.local/share/korvel/service-kit/Bin (one user)
or /usr/local/share/korvel/service-kit/Bin (every user of the machine).")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME korvel-transponder-sim)
set(CPACK_DEBIAN_SIMULATOR_FILE_NAME ${sim_deb_file})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION
"simulated KORVEL AIS Class B transponder on a pseudo-terminal
transponder-sim behaves like a KORVEL Q-317 unit on a serial line: its
application answers the firmware version query and enters its bootloader on
request, and the bootloader takes a firmware upgrade through the Kinetis
bootloader protocol, with switches for every fault. It ends with a verdict on
the flash it holds. For trying the service kit without a unit.")

# Each cpack run makes one package (CPACK_COMPONENTS_ALL=kit or simulator); the simulator's
# version is the kit's alone, as it carries no firmware.
set(KIT_DEB_VERSION ${kit_deb_version})
set(KIT_SIMULATOR_DEB_VERSION ${PROJECT_VERSION})
configure_file(${debian}/CPackProject.cmake.in ${staged}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${staged}/CPackProject.cmake)
set(CPACK_COMPONENTS_ALL kit simulator)
include(CPack)
