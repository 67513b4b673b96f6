#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace glyphmill::testing {

using Arguments = std::vector<std::string>;

// Installs the fake tool under `name` in `folder` (a link to the real binary) with the given
// settings (see fake_tool.cpp) and returns its path.
std::filesystem::path installFakeTool(const std::filesystem::path& folder, const std::string& name,
                                      const std::map<std::string, std::string>& settings);

// The argument vectors stored by tools set up with record=FOLDER, in call order, argv[0] first.
std::vector<Arguments> recordedCalls(const std::filesystem::path& folder);

// Hex text of `bytes`, for the stderr_hex setting.
std::string hex(const std::string& bytes);

// Of the processes that tools set up with pids=FOLDER ran as, those still a child of this
// process: running, or ended but never waited for.
std::vector<int> childrenLeft(const std::filesystem::path& folder);

// Waits until `file` exists; false when it still does not after a minute.
bool waitForFile(const std::filesystem::path& file);

#if defined(__linux__)
// Binds the calling thread to the first processor it may run on while the object lives.
class BoundToOneProcessor {
public:
    BoundToOneProcessor();
    BoundToOneProcessor(const BoundToOneProcessor&) = delete;
    BoundToOneProcessor& operator=(const BoundToOneProcessor&) = delete;
    ~BoundToOneProcessor();

    bool bound() const { return bound_; }

private:
    cpu_set_t before_;
    bool bound_ = false;
};
#endif

}  // namespace glyphmill::testing
