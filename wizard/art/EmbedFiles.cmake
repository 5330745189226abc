# Writes a C++ source that holds the given files as byte arrays, reachable by file name through
# EmbeddedArtworkFile (wizard/ArtworkFiles.h). Run as
#   cmake -DOUTPUT=<file.cpp> -DFILES=<a.svg;b.svg> -P EmbedFiles.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/WriteIfChanged.cmake)

set(text "// Made by wizard/art/EmbedFiles.cmake from the files of wizard/art.\n")
string(APPEND text "#include \"wizard/ArtworkFiles.h\"\n\nnamespace {\n\n")
string(APPEND text "// The bytes of a file, without the terminator the array ends with.\n")
string(APPEND text "std::string_view Text(const unsigned char* bytes, std::size_t size) {\n")
string(APPEND text "  return {reinterpret_cast<const char*>(bytes), size - 1};\n}\n\n")
set(lookup "")
string(REPEAT "0x..," 16 line_of_bytes)
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND text "constexpr unsigned char kFile${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND lookup "  if (Name == \"${name}\") return Text(kFile${index}, sizeof kFile${index});\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\n")
string(APPEND text "std::string_view EmbeddedArtworkFile(std::string_view Name) {\n${lookup}  return {};\n}\n")

kit_write_if_changed("${OUTPUT}" "${text}")
