# kit_firmware_version(BIN_FOLDER OUT): checks the firmware package in BIN_FOLDER as a maker's
# release needs it (a regular, non-empty IMGQ317.BIN and a Firmware.csv that names its
# version) and sets OUT to the version as the upgrader reads it, made fit for file names and
# Debian versions: every run of characters other than letters, digits, ".", "+" and "~" becomes
# one ".", and dots at either end go.

function(kit_firmware_version folder out)
  set(image "${folder}/IMGQ317.BIN")
  set(index "${folder}/Firmware.csv")
  if(NOT EXISTS "${image}" OR IS_DIRECTORY "${image}" OR NOT EXISTS "${index}")
    message(FATAL_ERROR
      "KIT_FIRMWARE_PACKAGE=${folder} is not a firmware package: it needs IMGQ317.BIN and "
      "Firmware.csv")
  endif()
  file(SIZE "${image}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${image} is empty: no firmware to release")
  endif()
  # The upgrader's rule: the first line holding the key, the first run of characters other
  # than commas after its first comma.
  file(STRINGS "${index}" lines)
  set(version "")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "Bin\\IMGQ317.BIN" key)
    if(key LESS 0)
      continue()
    endif()
    if(line MATCHES "^[^,]*,+([^,\r]+)")
      set(version "${CMAKE_MATCH_1}")
    endif()
    break()
  endforeach()
  string(LENGTH "${version}" length)
  if(length GREATER 19)
    message(FATAL_ERROR "${index}: the version \"${version}\" is longer than the 19 characters "
                        "that the upgrader shows")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9.+~]+" "." version "${version}")
  string(REGEX REPLACE "^\\.+|\\.+$" "" version "${version}")
  if(version STREQUAL "")
    message(FATAL_ERROR "${index} names no version for Bin\\IMGQ317.BIN")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
