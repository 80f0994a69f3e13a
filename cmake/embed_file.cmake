# Writes one C++ source holding FILE as the byte array NAME with its exact
# length (NAME_size). Run at build time: -DOUT=<file.cpp> -DFILE=<file>
# -DNAME=<identifier>.
file(READ "${FILE}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${FILE}" NAME)
set(body "// Generated from ${name} at build time. Do not edit.\n#include <cstddef>\n\n")
string(APPEND body "extern const unsigned char ${NAME}[] = {\n${bytes}\n};\n")
string(APPEND body "extern const size_t ${NAME}_size = ${size};\n")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
