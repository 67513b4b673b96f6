// Picture validation as the window calls it, on a file holding any bytes: it gives a whole
// 1024 x 1024 picture exactly when the reader reads one, and otherwise one of its own errors.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "engine/icon_generator.hpp"
#include "fuzz_check.hpp"
#include "picture_budget.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_reader.hpp"
#include "png_mutator.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_PNG_MUTATOR

namespace {

// One file for the whole run, removed when the fuzzer exits normally.
class InputFile {
public:
    InputFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glyphmill-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        path_ = folder_ / "picture.png";
    }
    ~InputFile() { std::filesystem::remove_all(folder_); }

    const std::filesystem::path& holding(std::span<const std::uint8_t> bytes) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.flush(), "cannot write the input file");
        return path_;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimsHugePicture(bytes))
        return 0;

    std::shared_ptr<const image::Picture> validated;
    try {
        validated = engine::IconGenerator::validateImage(file.holding(bytes));
    } catch (const engine::IconGeneratorError&) {
    }

    std::optional<image::Picture> read;
    try {
        read = image::decodePng(bytes);
    } catch (const image::ImageError&) {
    }
    const bool readsAs1024 = read && read->width == 1024 && read->height == 1024;
    FUZZ_CHECK(bool(validated) == readsAs1024,
               validated ? "validation passed a picture the reader does not read as 1024 x 1024"
                         : "validation refused a 1024 x 1024 picture the reader reads");
    if (validated)
        FUZZ_CHECK(*validated == *read, "validation's picture differs from the reader's");
    return 0;
}
