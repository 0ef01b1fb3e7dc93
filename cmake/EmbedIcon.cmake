# Run at build time: turns the window icon PNG into a C++ byte array. A missing icon gives an
# empty array, and the window then keeps the desktop's default icon.
# Inputs: -DINPUT=<png> -DOUTPUT=<cpp>
set(bytes "")
set(count 0)
if(EXISTS "${INPUT}")
    file(READ "${INPUT}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR count "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
endif()
if(count EQUAL 0)
    set(bytes "0")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from the window icon PNG; do not edit.
#include <cstddef>

extern const unsigned char kWindowIconPng[] = {
    ${bytes}
};
extern const std::size_t kWindowIconPngSize = ${count};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
