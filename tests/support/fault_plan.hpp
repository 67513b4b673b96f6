#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/fault_seam.hpp"

namespace glyphmill::testing {

// Makes one kind of step fail with `error` for paths that contain `pathPart`, from the `from`-th
// such step on, for as long as it lives. One at a time.
class FaultPlan {
public:
    FaultPlan(files::Step step, int error, std::string pathPart = {}, int from = 1);
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;
    ~FaultPlan();

    // How many matching steps were asked for so far.
    int seen() const;
};

}  // namespace glyphmill::testing
