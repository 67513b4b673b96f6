/*
 * Installs a process-wide hook that makes chosen file steps fail, with one mutex guarding the
 * single active plan and its count of matches.
 */
#include "tests/support/fault_plan.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace glyphmill::testing {
namespace {

struct Plan {
    files::Step step;
    int error;
    std::string pathPart;
    int from;
    int seen = 0;
};

std::mutex guard;
std::optional<Plan> active;

int hook(files::Step step, const std::filesystem::path& path)
{
    std::lock_guard lock(guard);
    if (!active || step != active->step || path.string().find(active->pathPart) == std::string::npos)
        return 0;
    // With from = 3 the first two matches pass, and the third and later ones fail.
    return ++active->seen >= active->from ? active->error : 0;
}

}  // namespace

FaultPlan::FaultPlan(files::Step step, int error, std::string pathPart, int from)
{
    std::lock_guard lock(guard);
    if (active)
        throw std::logic_error("one fault plan at a time");
    active = Plan{step, error, std::move(pathPart), from};
    files::setFaultHook(hook);
}

FaultPlan::~FaultPlan()
{
    // Unhooked before the plan is cleared; a call already inside the hook then finds no plan and
    // returns 0.
    files::setFaultHook(nullptr);
    std::lock_guard lock(guard);
    active.reset();
}

int FaultPlan::seen() const
{
    std::lock_guard lock(guard);
    return active ? active->seen : 0;
}

}  // namespace glyphmill::testing
