# Writes INPUT as a C++ byte array SYMBOL (with SYMBOL##Size) of orvane::assets into OUTPUT.
# Run with cmake -P, so the build needs nothing beyond CMake itself.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# CMake's regular expressions have no {n}: spell twenty bytes out for the line breaks.
string(REPEAT "0x..," 20 line)
string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by resources/EmbedBytes.cmake; do not edit.
#include \"resources/Assets.h\"

namespace orvane {
namespace assets {

alignas(4) const unsigned char ${SYMBOL}[] = {
  ${bytes}
};
const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL});

}  // namespace assets
}  // namespace orvane
")
# Only touch the output when it changed, so dependants are not rebuilt for nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
