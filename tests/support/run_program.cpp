/*
 * Starts a program as a child process and gathers its exit code and both output streams. The short
 * form passes an empty hand-over to the full one, which sets up descriptors, arguments and
 * environment, spawns the child, and reads both pipes to their end before it collects the status.
 */
#include "tests/support/run_program.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace glyphmill::testing {

ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    return runProgram(program, arguments, Handed{});
}

ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const Handed& handed)
{
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // File actions run in the order added, so this follows the closes: were outPipe[0] descriptor
    // 3, a later close would undo a hand-over as 3.
    if (handed.fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, handed.fd, handed.as);

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into argvStrings, which must not grow after this.
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    std::vector<std::string> added = handed.environment;
    for (std::string& variable : added)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The write ends closed next must go in the parent too, or the reads below would never see the
    // end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("cannot start " + program.string());
    }

    ProgramResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    // Polling both pipes together keeps the child from blocking on a full one while the other is
    // read.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished stream drops out.
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::size_t lineCount(const std::string& output)
{
    return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
}

}  // namespace glyphmill::testing
