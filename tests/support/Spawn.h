// Starting a program in a folder of its own without the caller ever leaving its own folder: the
// child enters `workDir` between its start and its exec.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

struct SpawnOptions {
    std::filesystem::path workDir{};  // the child's working folder
    // Opened in the child once it is in `workDir` (a relative path is inside it), write-only and
    // truncated; empty keeps the caller's.
    std::string stdinPath{};  // opened read-write, as /dev/null is
    std::string stdoutPath{};
    std::string stderrPath{};
    std::vector<std::string> unsetEnv{};          // taken out of the caller's environment
    std::map<std::string, std::string> setEnv{};  // then put in
    rlim_t fileSizeLimit = RLIM_INFINITY;         // with SIGXFSZ ignored: a write past it fails
};

// The child's pid, or -1 with errno set when it could not be started (its folder missing, the
// program not there).
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);

// Sends `signal` to a child that is still ours (`pid` > 0), waits for its end and forgets it
// (`pid` becomes -1).
void EndChild(pid_t& pid, int signal);

}  // namespace test
