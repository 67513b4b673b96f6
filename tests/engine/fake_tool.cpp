// A stand-in for the resize and packing tools. It reads what to do from the file named like
// itself plus ".conf", one key=value per line. A key written as NAME:key applies only to calls
// whose output file (the argument after "--out" or "-o") is named NAME, and wins over key.
//   record=DIR        store this call's argument vector (argv[0] included, each ends in NUL)
//                     as DIR/NNNN, numbered from 1 in the order the calls start, across every
//                     tool that records there, also when they run at once
//   pids=DIR          leave an empty file named after this call's process id in DIR
//   started=FILE      create FILE once the call is recorded
//   wait_for=FILE     then wait until FILE exists; after a minute, give up and fail
//   finished=FILE     create FILE just before the call ends, whichever way
//   status=N          the call fails with this exit status
//   signal=N          the call fails by killing itself with this signal
//   stdout_bytes=N    bytes written to standard output before anything else ends
//   stderr_bytes=N    bytes of 'e' written to standard error by a failing call
//   stderr_hex=HEX    bytes written to standard error by a failing call, after the above
//   outputs=1         a successful call writes a file at the argument after "--out" or "-o"
//   partial=1         a failing call also writes that file
//   dangle=1          a successful call leaves a dangling link in the folder it reads or writes:
//                     the one after "icns", or else the one holding the file after "--out"
//   fds=FILE          list the open descriptors, one a line
//   handed=FILE       copy what descriptor 3 reads from its start to FILE
//   environment=DIR   write the call's environment, one NAME=value a line, to DIR/<output
//                     file's name>
//   file_error=A N    the call fails as a tool does that could not A (read, write…) its output
//                     file with the system error N
//   fail_once=FILE    the failure settings above hold only while FILE does not exist; the
//                     first call that fails creates it
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_error_line.hpp"

namespace {

std::map<std::string, std::string> readConfig(const std::string& file)
{
    std::map<std::string, std::string> config;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            config[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return config;
}

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            std::exit(90);
        done += static_cast<std::size_t>(wrote);
    }
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes the record under a hidden name first and then links it to the lowest free number,
// which fails if another call took that number, so calls running at once never share one and a
// call killed on the way leaves no half-written record.
void record(const std::filesystem::path& folder, int argc, char** argv)
{
    const std::filesystem::path pending = folder / (".pending-" + std::to_string(::getpid()));
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        std::exit(92);
    std::string bytes;
    for (int i = 0; i < argc; ++i)
        bytes.append(argv[i]).push_back('\0');
    writeAll(fd, bytes);
    ::close(fd);
    for (int index = 1;; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", index);
        if (::link(pending.c_str(), (folder / name).c_str()) == 0)
            break;
        if (errno != EEXIST)
            std::exit(92);
    }
    ::unlink(pending.c_str());
}

void touch(const std::string& file)
{
    std::ofstream{file};
}

// Polls rather than watches: simple, and the wait is only as long as the other call takes.
bool waitFor(const std::string& file)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string argumentAfter(int argc, char** argv, const std::string& flag)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == flag)
            return argv[i + 1];
    return {};
}

void writeOutput(int argc, char** argv)
{
    std::string target = argumentAfter(argc, argv, "--out");
    if (target.empty())
        target = argumentAfter(argc, argv, "-o");
    if (!target.empty())
        std::ofstream(target, std::ios::binary) << "made by " << argv[0] << '\n';
}

void listDescriptors(const std::string& file)
{
    std::vector<int> open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        std::exit(91);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(folder))
            open.push_back(fd);
    }
    ::closedir(folder);
    std::ofstream out(file);
    for (int fd : open)
        out << fd << '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    auto config = readConfig(std::string(argv[0]) + ".conf");
    std::string output = argumentAfter(argc, argv, "--out");
    if (output.empty())
        output = argumentAfter(argc, argv, "-o");
    const std::string prefix = std::filesystem::path(output).filename().string() + ":";
    const auto setting = [&](const std::string& key) -> const std::string* {
        for (const std::string& name : {prefix + key, key})
            if (const auto found = config.find(name); found != config.end())
                return &found->second;
        return nullptr;
    };
    const auto has = [&](const char* key) { return setting(key) != nullptr; };
    const auto text = [&](const char* key) { return has(key) ? *setting(key) : std::string(); };
    const auto number = [&](const char* key) { return has(key) ? std::stol(*setting(key)) : 0L; };

    if (has("record"))
        record(text("record"), argc, argv);
    if (has("pids"))
        touch(text("pids") + "/" + std::to_string(::getpid()));
    if (has("started"))
        touch(text("started"));
    struct Finish {
        std::string file;
        ~Finish()
        {
            if (!file.empty())
                touch(file);
        }
    } finish{text("finished")};
    if (has("wait_for") && !waitFor(text("wait_for"))) {
        writeAll(STDERR_FILENO, "waited in vain for " + text("wait_for"));
        return 97;
    }
    if (has("fds"))
        listDescriptors(text("fds"));
    if (has("handed")) {
        std::string bytes(4096, '\0');
        const ssize_t got = ::pread(3, bytes.data(), bytes.size(), 0);
        std::ofstream(text("handed")) << bytes.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (has("environment")) {
        std::ofstream out(text("environment") + "/" + std::filesystem::path(output).filename().string());
        for (char** entry = environ; *entry; ++entry)
            out << *entry << '\n';
    }

    const std::string noise(static_cast<std::size_t>(number("stdout_bytes")), 'o');
    writeAll(STDOUT_FILENO, noise.substr(0, noise.size() / 2));

    const bool failing = !has("fail_once") || !std::filesystem::exists(text("fail_once"));
    if (failing && has("fail_once"))
        touch(text("fail_once"));
    if (failing && has("file_error")) {
        const auto told = glyphmill::files::parseFileErrorLine("file-error " + text("file_error") + " -\n");
        if (!told)
            return 96;
        const glyphmill::files::FileError error = told->at(output);
        writeAll(STDERR_FILENO, std::string("fake: ") + error.what() + "\n" + glyphmill::files::fileErrorLine(error));
        return glyphmill::files::kFileErrorStatus;
    }
    if (failing && (has("status") || has("signal"))) {
        writeAll(STDERR_FILENO, std::string(static_cast<std::size_t>(number("stderr_bytes")), 'e'));
        writeAll(STDOUT_FILENO, noise.substr(noise.size() / 2));
        writeAll(STDERR_FILENO, fromHex(text("stderr_hex")));
        if (has("partial"))
            writeOutput(argc, argv);
        if (has("signal")) {
            if (!finish.file.empty())
                touch(finish.file);  // no destructor runs after the signal
            ::kill(::getpid(), static_cast<int>(number("signal")));
        }
        return static_cast<int>(number("status"));
    }

    writeAll(STDOUT_FILENO, noise.substr(noise.size() / 2));
    if (text("outputs") == "1")
        writeOutput(argc, argv);
    if (has("dangle")) {
        std::filesystem::path folder = argumentAfter(argc, argv, "icns");
        if (folder.empty())
            folder = std::filesystem::path(argumentAfter(argc, argv, "--out")).parent_path();
        std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.png");
    }
    return 0;
}
