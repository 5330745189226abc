# Shared build rules: warnings, include root, test registration.

add_library(kit_options INTERFACE)
target_include_directories(kit_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_features(kit_options INTERFACE cxx_std_20)
if(MSVC)
  target_compile_options(kit_options INTERFACE /W4 $<$<BOOL:${KIT_WERROR}>:/WX>)
else()
  target_compile_options(kit_options INTERFACE -Wall -Wextra $<$<BOOL:${KIT_WERROR}>:-Werror>)
endif()

# kit_add_library(name SOURCES ... [DEPS ...])
function(kit_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC kit_options ${ARG_DEPS})
endfunction()

# kit_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [ENV ...])
# Every test case becomes its own ctest entry, labelled with its subsystem so that the
# sanitizer runs can pick suites by label.
function(kit_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  if(NOT KIT_WITH_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kit_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY KIT_SUITE_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY KIT_SUITES_${label} ${name})
  endforeach()
  # Listing the cases starts the program: under Wine on a loaded machine that can take seconds.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  # The environment is set on the discovered tests afterwards: gtest_discover_tests passes its
  # properties through a script that splits every list, so of several variables only the first
  # would arrive.
  if(ARG_ENV)
    set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
    file(WRITE "${environment_script}"
         "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${ARG_ENV}]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
  endif()
endfunction()

# suites-LABEL: a target that builds the suites (kit_add_test) of that label and what they need,
# nothing else. A preset that runs only some labels builds only their targets (the tsan build
# preset names the labels its test preset runs). Call it once every folder has registered its
# suites.
function(kit_add_suite_targets)
  get_property(labels GLOBAL PROPERTY KIT_SUITE_LABELS)
  if(NOT labels)
    return()
  endif()
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(suites GLOBAL PROPERTY KIT_SUITES_${label})
    add_custom_target(suites-${label})
    add_dependencies(suites-${label} ${suites})
  endforeach()
endfunction()

# A cross-build has no GoogleTest of its target: build it from Debian's sources (package
# googletest) with the cross compiler, under the names that find_package(GTest) gives (recent
# GoogleTest sources make those names themselves).
function(kit_add_googletest_from_source)
  set(source /usr/src/googletest)
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${source} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endfunction()

# kit_add_desktop_program(name DESCRIPTION text DESKTOP_ENTRY id SOURCES ... [DEPS ...]
# [PICTURES svg...]): a program with windows, drawn by the desktop backend (kit_vcl_desktop),
# with its kDesktopIdentity (DesktopBackend.h): the name of its desktop entry
# (packaging/desktop/<id>.desktop) and the kit's icon. On Windows it is a GUI program (no
# console) carrying its manifest (the current common controls, asInvoker, DPI), the icon and its
# version resource with DESCRIPTION, and the SVG pictures it loads are rendered into PNG at
# build time (rsvg-convert) and linked in beside them, since Windows draws no SVG.
function(kit_add_desktop_program name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;DESKTOP_ENTRY" "SOURCES;DEPS;PICTURES" ${ARGN})
  if(NOT TARGET kit_vcl_desktop)
    return()
  endif()
  set(identity ${CMAKE_CURRENT_BINARY_DIR}/${name}DesktopIdentity.cpp)
  set(icon ${PROJECT_SOURCE_DIR}/packaging/desktop/korvel-service-kit.svg)
  add_custom_command(
    OUTPUT ${identity}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${identity}" "-DENTRY=${ARG_DESKTOP_ENTRY}" "-DICON=${icon}"
            -P ${PROJECT_SOURCE_DIR}/cmake/DesktopIdentitySource.cmake
    DEPENDS ${icon} ${PROJECT_SOURCE_DIR}/cmake/DesktopIdentitySource.cmake
            ${PROJECT_SOURCE_DIR}/cmake/WriteIfChanged.cmake
    COMMENT "Naming ${name} ${ARG_DESKTOP_ENTRY} for the desktop"
    VERBATIM)
  add_executable(${name} WIN32 ${ARG_SOURCES} ${identity})
  target_link_libraries(${name} PRIVATE kit_options ${ARG_DEPS} kit_vcl_desktop)
  if(NOT WIN32)
    return()
  endif()
  kit_add_program_resources(${name} "${ARG_DESCRIPTION}")
  if(ARG_PICTURES)
    kit_add_rendered_svgs(${name} ${ARG_PICTURES})
  endif()
endfunction()

# The project's version as Windows writes file versions: four numbers, the missing ones 0,
# joined by `separator`.
function(kit_file_version separator out)
  set(numbers "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND numbers ${number})
  endforeach()
  list(JOIN numbers "${separator}" version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()

# The manifest, the icon and the version resource of a Windows program, from the project's
# version and the kit's icon (packaging/desktop/korvel-service-kit.svg, rendered by
# rsvg-convert at the sizes Windows shows and put together by ImageMagick).
function(kit_add_program_resources name description)
  set(KIT_PROGRAM_NAME ${name})
  set(KIT_PROGRAM_DESCRIPTION "${description}")
  kit_file_version("." KIT_FILE_VERSION)
  kit_file_version("," KIT_VERSION_COMMAS)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}-resources)
  set(KIT_PROGRAM_MANIFEST ${folder}/${name}.manifest)
  set(KIT_PROGRAM_ICON ${folder}/korvel-service-kit.ico)
  kit_add_icon(${PROJECT_SOURCE_DIR}/packaging/desktop/korvel-service-kit.svg ${KIT_PROGRAM_ICON})
  configure_file(${KIT_WIN32_PROGRAM_RESOURCES}/Program.manifest.in ${KIT_PROGRAM_MANIFEST} @ONLY)
  configure_file(${KIT_WIN32_PROGRAM_RESOURCES}/Program.rc.in ${folder}/${name}.rc @ONLY)
  target_sources(${name} PRIVATE ${folder}/${name}.rc)
  set_source_files_properties(${folder}/${name}.rc PROPERTIES
    OBJECT_DEPENDS "${KIT_PROGRAM_MANIFEST};${KIT_PROGRAM_ICON}")
endfunction()

# A Windows icon file of an SVG picture at 16, 24, 32, 48 and 256 pixels.
function(kit_add_icon svg icon)
  find_program(KIT_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(KIT_IMAGEMAGICK_CONVERT convert REQUIRED)
  get_filename_component(folder ${icon} DIRECTORY)
  set(commands "")
  set(pngs "")
  foreach(size 16 24 32 48 256)
    set(png ${folder}/icon-${size}.png)
    list(APPEND commands COMMAND ${KIT_RSVG_CONVERT} --width=${size} --height=${size}
         --format=png --output=${png} ${svg})
    list(APPEND pngs ${png})
  endforeach()
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    ${commands}
    COMMAND ${KIT_IMAGEMAGICK_CONVERT} ${pngs} ${icon}
    DEPENDS ${svg}
    COMMENT "Making the icon ${icon}"
    VERBATIM)
endfunction()

# The PNG rendering of each SVG file, at the picture's own size, linked into target together
# with the SVG text it was made from (platform/vcl/win32/RenderedSvg.h).
function(kit_add_rendered_svgs target)
  find_program(KIT_RSVG_CONVERT rsvg-convert REQUIRED)
  set(pngs "")
  foreach(svg IN LISTS ARGN)
    get_filename_component(stem "${svg}" NAME_WE)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/rendered/${stem}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/rendered
      COMMAND ${KIT_RSVG_CONVERT} --format=png --output=${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Rendering ${stem}.svg for Windows"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}RenderedSvgs.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${source}" "-DSVGS=${ARGN}" "-DPNGS=${pngs}"
            -P ${PROJECT_SOURCE_DIR}/cmake/RenderedSvgSource.cmake
    DEPENDS ${ARGN} ${pngs} ${PROJECT_SOURCE_DIR}/cmake/RenderedSvgSource.cmake
            ${PROJECT_SOURCE_DIR}/cmake/WriteIfChanged.cmake
    COMMENT "Linking the rendered pictures into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
