// The icon name sanitiser on any bytes: the result is never empty, carries no character a file
// name may not hold, has no white space at either end, and is left as it is when sanitised again.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sanitized_filename.hpp"
#include "fuzz_check.hpp"

using namespace glyphmill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const std::string name = engine::sanitizedFilename(typed);
    FUZZ_CHECK(!name.empty(), "empty name");
    FUZZ_CHECK(name.find_first_of(std::string_view("/:\\?%*|\"<>\0", 11)) == std::string::npos,
               "a forbidden character passed");
    for (const char end : {name.front(), name.back()})
        FUZZ_CHECK(end != ' ' && !(end >= '\t' && end <= '\r'), "white space at an end");
    FUZZ_CHECK(engine::sanitizedFilename(name) == name, "sanitising twice changes the name");
    if (name != "AppIcon")
        FUZZ_CHECK(name.size() <= typed.size(), "the name grew");
    return 0;
}
