# Writes the C++ source that gives a windowed program its kDesktopIdentity
# (platform/vcl/DesktopBackend.h): the name of its desktop entry and its icon. Run as
#   cmake -DOUTPUT=<file.cpp> -DENTRY=<com.korvel.upgrader> -DICON=<icon.svg> -P DesktopIdentitySource.cmake

include(${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake)

file(READ "${ICON}" svg)
set(text "// Made by cmake/DesktopIdentitySource.cmake from ${ENTRY} and its icon.\n")
string(APPEND text "#include \"platform/vcl/DesktopBackend.h\"\n\n")
string(APPEND text "namespace {\n\nconstexpr char kIconSvg[] = R\"kit_svg(${svg})kit_svg\";\n\n}  // namespace\n\n")
string(APPEND text "const TDesktopIdentity kDesktopIdentity{\"${ENTRY}\", {kIconSvg, sizeof kIconSvg - 1}};\n")

kit_write_if_changed("${OUTPUT}" "${text}")
