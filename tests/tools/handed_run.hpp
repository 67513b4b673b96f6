/*
 * Starts a program through posix_spawn and returns without waiting for it, so the caller has to
 * reap the child. The child gets a copy of this process's environment with the picture variable
 * appended.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/image/shared_picture.hpp"

namespace glyphmill::testing {

// `program` started as a generation starts its tools: handed a room on its descriptor, named in
// its environment; its standard error into `errorsTo` where given. Returns its process id, or -1.
inline pid_t startHanded(const std::string& program, const std::vector<std::string>& args, int room,
                         const std::string& errorsTo = {})
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, room, image::kSharedPictureDescriptor);
    if (!errorsTo.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back(std::string(image::kSharedPictureVariable) + "=" +
                          std::to_string(image::kSharedPictureDescriptor));
    // envp and argv hold pointers into the strings of environment and all. Each is filled only
    // after the last insertion into its vector, since a reallocation could move the strings and
    // leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno, and child holds a
    // process id only when that number is zero.
    return error == 0 ? child : -1;
}

}  // namespace glyphmill::testing
