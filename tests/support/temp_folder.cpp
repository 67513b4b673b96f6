/*
 * Gives a test its own folder for as long as an object lives, with helpers that write, read and
 * list files. The helpers throw on failures they detect, whereas cleaning up ignores them.
 */
#include "tests/support/temp_folder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace glyphmill::testing {

TempFolder::TempFolder()
{
    // mkdtemp replaces the X characters in place, so this must be a writable string, and
    // afterwards it holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphmill-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overloads that take an error code do not throw for file system errors, which would end
    // the program if they left a destructor.
    std::error_code ignored;
    // A test may have taken away rights on the folder; without them its entries could not be
    // removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so one check covers opening and writing.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace glyphmill::testing
