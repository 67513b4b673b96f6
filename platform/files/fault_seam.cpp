/*
 * Keeps one process-wide hook in an atomic pointer and asks it for faults.
 */
#include "platform/files/fault_seam.hpp"

#include <atomic>

namespace glyphmill::files {
namespace {
std::atomic<FaultHook> installed{nullptr};
}

void setFaultHook(FaultHook hook) noexcept
{
    installed.store(hook);
}

int injectedFault(Step step, const std::filesystem::path& path) noexcept
{
    // Loaded once, so removing the hook meanwhile cannot put a null pointer between the test and
    // the call.
    const FaultHook hook = installed.load(std::memory_order_relaxed);
    return hook ? hook(step, path) : 0;
}

}  // namespace glyphmill::files
