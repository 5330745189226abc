# Writes the C++ source that links SVG pictures and the PNG renderings made of them into a
# Windows program, registered with the Win32 backend before main runs (RenderedSvg.h). Run as
#   cmake -DOUTPUT=<file.cpp> -DSVGS=<a.svg;b.svg> -DPNGS=<a.png;b.png> -P RenderedSvgSource.cmake

include(${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake)

function(kit_byte_array name file out)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Twenty bytes a line keeps the source readable for a compiler's messages.
  string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
  set(${out} "constexpr unsigned char ${name}[${size} + 1] = {\n    ${bytes}0x00};\n" PARENT_SCOPE)
endfunction()

set(text "// Made by cmake/RenderedSvgSource.cmake: SVG pictures and the PNG rendered from each.\n")
string(APPEND text "#include \"platform/vcl/win32/RenderedSvg.h\"\n\nnamespace {\n\n")
string(APPEND text "std::string_view Bytes(const unsigned char* data, std::size_t size) {\n")
string(APPEND text "  return {reinterpret_cast<const char*>(data), size - 1};\n}\n\n")
set(table "")
list(LENGTH SVGS count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET SVGS ${index} svg)
  list(GET PNGS ${index} png)
  kit_byte_array(kSvg${index} "${svg}" svg_array)
  kit_byte_array(kPng${index} "${png}" png_array)
  string(APPEND text "${svg_array}\n${png_array}\n")
  string(APPEND table "    {Bytes(kSvg${index}, sizeof kSvg${index}), Bytes(kPng${index}, sizeof kPng${index})},\n")
endforeach()
string(APPEND text "const TRenderedSvg kRendered[] = {\n${table}};\n\n")
string(APPEND text "[[maybe_unused]] const bool kRegistered =\n")
string(APPEND text "    (RegisterRenderedSvgs(kRendered, sizeof kRendered / sizeof kRendered[0]), true);\n\n")
string(APPEND text "}  // namespace\n")

kit_write_if_changed("${OUTPUT}" "${text}")
