#include "engine/safe_replace.hpp"

#include <system_error>
#include <utility>

#include "engine/random_uuid.hpp"
#include "engine/scope_exit.hpp"

namespace glyphmill::engine {
namespace fs = std::filesystem;
namespace {

// Short and independent of the item's own name, so it fits wherever the item's name fits.
fs::path hiddenSibling(const fs::path& item, const char* purpose)
{
    return item.parent_path() / (std::string(".glyphmill-") + purpose + "-" + randomUuidString());
}

// The hidden names are ours; a failure is told against the place the user asked for.
[[noreturn]] void failAt(const fs::path& place, const fs::filesystem_error& error)
{
    throw fs::filesystem_error(error.what(), place, error.code());
}

}  // namespace

bool itemExists(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

MovedAside::MovedAside(fs::path original) : original_(std::move(original))
{
    if (!itemExists(original_))
        return;
    const fs::path aside = hiddenSibling(original_, "older");
    try {
        fs::rename(original_, aside);
    } catch (const fs::filesystem_error& error) {
        failAt(original_, error);
    }
    aside_ = aside;
}

MovedAside::~MovedAside()
{
    restore();
}

void MovedAside::discard() noexcept
{
    if (!holding_)
        return;
    holding_ = false;
    if (aside_.empty())
        return;
    std::error_code ignored;
    fs::remove_all(aside_, ignored);
}

void MovedAside::restore() noexcept
{
    if (!holding_)
        return;
    holding_ = false;
    // Whatever stands at the place now was left by the failed replacement: it is no result.
    std::error_code ignored;
    fs::remove_all(original_, ignored);
    if (!aside_.empty())
        fs::rename(aside_, original_, ignored);
}

void replaceWithCopy(const fs::path& folder, const fs::path& target)
{
    const fs::path staging = hiddenSibling(target, "copy");
    ScopeExit dropStaging([&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    });
    try {
        fs::copy(folder, staging, fs::copy_options::recursive);
        MovedAside older(target);
        fs::rename(staging, target);
        older.discard();
    } catch (const fs::filesystem_error& error) {
        failAt(target, error);
    }
    dropStaging.release();
}

}  // namespace glyphmill::engine
