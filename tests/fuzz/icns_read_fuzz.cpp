// The icon container reader on any bytes. What it accepts must survive our writer unchanged.
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "icns_mutator.hpp"
#include "platform/icns/icns_error.hpp"
#include "platform/icns/icns_file.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_ICNS_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<icns::Element> elements;
    try {
        elements = icns::readContainer(std::span<const std::uint8_t>(data, size), "fuzz.icns");
    } catch (const icns::IcnsError&) {
        // Only IcnsError counts as a refusal; another exception escapes and ends the run.
        return 0;
    }
    std::size_t payloads = 0;
    for (const icns::Element& element : elements)
        payloads += element.payload.size();
    // Each element needs an 8-byte header and the file one more: payloads of 10 and 20 bytes take
    // at least 54.
    FUZZ_CHECK(payloads + 8 * elements.size() + 8 <= size, "elements hold more bytes than the file");

    // Outside the try, so a refusal of our own file fails the run.
    const auto written = icns::writeContainer(elements);
    FUZZ_CHECK(icns::readContainer(written, "written.icns") == elements,
               "our own file of the elements reads back different");
    return 0;
}
