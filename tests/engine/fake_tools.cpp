/*
 * Sets up the fake tool for a test and reads back the traces it leaves. Settings go out through a
 * ".conf" file beside a link to the binary; argument vectors and process ids come back as files in
 * folders the test chose. The rest helps tests with timing and scheduling: waiting for a file to
 * appear, and holding the calling thread on one processor.
 */
#include "tests/engine/fake_tools.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace glyphmill::testing {

// The link's own name selects the settings, since the tool looks for its argv[0] plus ".conf"; one
// binary can thus play several tools. Creating the link throws if the name is taken, so a test
// must clear the folder before installing the same name again.
std::filesystem::path installFakeTool(const std::filesystem::path& folder, const std::string& name,
                                      const std::map<std::string, std::string>& settings)
{
    const std::filesystem::path tool = folder / name;
    std::filesystem::create_symlink(GLYPHMILL_FAKE_TOOL, tool);
    std::ofstream config(tool.string() + ".conf");
    for (const auto& [key, value] : settings)
        config << key << '=' << value << '\n';
    return tool;
}

std::vector<Arguments> recordedCalls(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().front() != '.')  // a record still being written
            files.push_back(entry.path());
    // Directory order is unspecified. The zero-padded names sort as text in call order: "0002"
    // comes before "0010".
    std::sort(files.begin(), files.end());

    std::vector<Arguments> calls;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        Arguments arguments;
        std::size_t start = 0;
        // Each argument ends in NUL, so empty ones survive: "a", NUL, NUL gives "a" and "".
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(bytes.substr(start, end - start));
        calls.push_back(arguments);
    }
    return calls;
}

std::string hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Going through unsigned char keeps the index in range for bytes above 7F; F1 becomes "f1".
    for (unsigned char c : bytes) {
        text.push_back(kDigits[c >> 4]);
        text.push_back(kDigits[c & 0x0F]);
    }
    return text;
}

// Asks without blocking. An ended child is reaped by the question itself, so a second call no
// longer lists it.
std::vector<int> childrenLeft(const std::filesystem::path& folder)
{
    std::vector<int> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const int pid = std::stoi(entry.path().filename().string());
        // Only a process that is no child of ours (any more) makes waitpid fail with ECHILD.
        if (::waitpid(pid, nullptr, WNOHANG) != -1 || errno != ECHILD)
            left.push_back(pid);
    }
    return left;
}

bool waitForFile(const std::filesystem::path& file)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#if defined(__linux__)
BoundToOneProcessor::BoundToOneProcessor()
{
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0)
        return;
    // Picks the lowest processor allowed: from a mask of 2 and 5 it takes 2. Threads and processes
    // started afterwards inherit the mask.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before_)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    bound_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

BoundToOneProcessor::~BoundToOneProcessor()
{
    // Restores the saved mask only if binding worked; otherwise there is nothing to undo.
    if (bound_)
        ::sched_setaffinity(0, sizeof before_, &before_);
}
#endif

}  // namespace glyphmill::testing
