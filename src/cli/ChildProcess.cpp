/*
 * Finds this program's own file, starts copies of it with posix_spawn and reads back what a copy
 * wrote. SpawnChild sends the child's standard input to /dev/null and its standard output and
 * error to files the caller supplies, and it takes the environment as a list of strings that
 * OwnEnvironment can build from this process's own. Once a child has written its capture file,
 * ReadAllAndClose rewinds that file and returns its whole content.
 */
#include "ChildProcess.h"

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>

extern char** environ;

namespace cli {

std::string SelfProgram() {
    char buffer[4096];
    // readlink does not add a terminating null, so the string is built from the returned length n.
    // One byte of the buffer is held back.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw std::runtime_error("cannot find the program's own file");
    return std::string(buffer, static_cast<size_t>(n));
}

pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args, FILE* out, FILE* err,
                 std::vector<std::string> environment, int progressWriteEnd) {
    // posix_spawn needs mutable char* pointers, so the program name and each argument are copied
    // into local strings. These copies outlive the posix_spawn call below.
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& s : copies) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child never reads the parent's standard input, because its descriptor 0 is /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
    if (progressWriteEnd >= 0) {
        // The environment is taken by value, so adding the descriptor's variable leaves the
        // caller's list unchanged.
        posix_spawn_file_actions_adddup2(&actions, progressWriteEnd, kProgressFd);
        environment.push_back("VELLUMARK_PROGRESS_FD=" + std::to_string(kProgressFd));
    }
    std::vector<char*> envp;
    for (std::string& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, which is why rc is passed to
    // strerror.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The file actions are destroyed before rc is checked, so they are released on failure too.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(rc));
    return pid;
}

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> environment;
    // environ ends with a null pointer, which stops the loop.
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    return environment;
}

std::string ReadAllAndClose(FILE* f) {
    std::string data;
    // The file position may be past the written data, so rewinding makes the read start at byte 0.
    std::rewind(f);
    char buffer[1 << 15];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    return data;
}

} // namespace cli
