#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace glyphmill::image {

// The bytes of a PNG file from its signature to the end of its IEND chunk, read a chunk at a
// time, so what follows IEND is never read. A file whose chunks pass what a picture of its
// header's size can need (twice its decoded rows, and 64 MiB for everything else) is refused as
// too large before more of it is read. A file that ends early, or goes wrong after its header,
// comes back as far as it was read, for the decoder to judge. Throws ImageError naming `file`.
std::vector<std::uint8_t> readPngFile(const std::filesystem::path& file);

class InputFile;

// The signature, any chunks a reader passes over before the header, and as much of the header
// chunk as the file holds, read from the start of `input`. Chunks passed over may take at most
// 64 MiB; what lies beyond is left unread, and the header's check then finds it missing.
std::vector<std::uint8_t> readThroughHeader(InputFile& input);

}  // namespace glyphmill::image
