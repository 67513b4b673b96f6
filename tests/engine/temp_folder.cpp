/*
 * Creates a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "tests/engine/temp_folder.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace glyphmill::testing {

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphmill-engine-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace glyphmill::testing
