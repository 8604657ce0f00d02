# Writes the bytes of INPUT as a C++ array into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from terminal/lumo-256color.terminfo by tic; do not edit.\n"
  "#include <cstddef>\n"
  "extern const unsigned char lumo_terminfo[] = {${bytes}};\n"
  "extern const size_t lumo_terminfo_size = ${size};\n")
