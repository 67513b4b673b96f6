// A stand-in for the resize and packing tools. It reads what to do from the file named like
// itself plus ".conf", one key=value per line:
//   record=DIR        store this call's argument vector (argv[0] included, each ends in NUL)
//                     as DIR/NNNN, numbered from 1 across every tool that records there
//   fail_at=N         only the N-th recorded call fails; without it every call fails when
//                     status or signal is set
//   status=N          exit status of a failing call
//   signal=N          a failing call kills itself with this signal instead
//   stdout_bytes=N    bytes written to standard output before anything else ends
//   stderr_bytes=N    bytes of 'e' written to standard error by a failing call
//   stderr_hex=HEX    bytes written to standard error by a failing call, after the above
//   outputs=1         a successful call writes a file at the argument after "--out" or "-o"
//   partial=1         a failing call also writes that file
//   dangle=1          a successful call leaves a dangling link in the folder after "icns"
//   fds=FILE          list the open descriptors, one a line
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

int record(const std::filesystem::path& folder, int argc, char** argv)
{
    int index = 1;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++index;
    }
    char name[16];
    std::snprintf(name, sizeof name, "%04d", index);
    std::ofstream out(folder / name, std::ios::binary);
    for (int i = 0; i < argc; ++i)
        out << argv[i] << '\0';
    return index;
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
    const auto has = [&](const char* key) { return config.count(key) != 0; };
    const auto number = [&](const char* key) { return has(key) ? std::stol(config[key]) : 0L; };

    int index = 0;
    if (has("record"))
        index = record(config["record"], argc, argv);
    if (has("fds"))
        listDescriptors(config["fds"]);

    const std::string noise(static_cast<std::size_t>(number("stdout_bytes")), 'o');
    writeAll(STDOUT_FILENO, noise.substr(0, noise.size() / 2));

    const bool failureSet = has("status") || has("signal");
    const bool failing = failureSet && (!has("fail_at") || number("fail_at") == index);
    if (failing) {
        writeAll(STDERR_FILENO, std::string(static_cast<std::size_t>(number("stderr_bytes")), 'e'));
        writeAll(STDOUT_FILENO, noise.substr(noise.size() / 2));
        writeAll(STDERR_FILENO, fromHex(config["stderr_hex"]));
        if (has("partial"))
            writeOutput(argc, argv);
        if (has("signal"))
            ::kill(::getpid(), static_cast<int>(number("signal")));
        return static_cast<int>(number("status"));
    }

    writeAll(STDOUT_FILENO, noise.substr(noise.size() / 2));
    if (config["outputs"] == "1")
        writeOutput(argc, argv);
    if (has("dangle")) {
        const std::filesystem::path folder = argumentAfter(argc, argv, "icns");
        std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.png");
    }
    return 0;
}
