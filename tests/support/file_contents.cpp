/*
 * Reads a file back as raw bytes in a string, whole or just its start, and signals an unreadable
 * file only by an empty result.
 */
#include "tests/support/file_contents.hpp"

#include <fstream>
#include <iterator>

namespace glyphmill::testing {

std::string fileContent(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string leadingBytes(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // A file shorter than `count` leaves zero padding at the end, which gcount cuts off.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace glyphmill::testing
