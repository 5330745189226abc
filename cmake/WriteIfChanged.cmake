# kit_write_if_changed(file text): writes text into file unless the file holds it already, so that
# nothing that depends on a generated source rebuilds needlessly. For the scripts (cmake -P) that
# generate sources.
function(kit_write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" previous)
    if(previous STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()
