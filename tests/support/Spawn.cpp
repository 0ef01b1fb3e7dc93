/*
 * Starts a child program with its own folder, streams, environment and signal state, and later
 * ends and reaps it. Spawn gathers file actions, attributes and pointer arrays first, and holds a
 * mutex only while the file-size limit is lent and the child is started. The pid it returns is
 * what EndChild takes.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

extern char** environ;

namespace test {

namespace {

// Names in `setEnv` are dropped from the inherited list too, so an inherited A=1 with `setEnv` A=2
// leaves just A=2. A name in both `unsetEnv` and `setEnv` ends up set.
std::vector<std::string> ChildEnvironment(const SpawnOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool dropped = std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) !=
                                 options.unsetEnv.end() ||
                             options.setEnv.count(name) != 0;
        if (!dropped) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : options.setEnv) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// The pointers borrow the strings' own buffers, so `words` must stay alive and unchanged while
// they are in use. The closing null marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A file-size limit and an ignored SIGXFSZ cannot be asked of posix_spawn, but a child inherits
// both from its parent: they are lent to this process for the moment of the spawn. Only the soft
// limit is lowered, so this process gets its own back.
class LentFileLimit {
public:
    explicit LentFileLimit(rlim_t limit) : active_(limit != RLIM_INFINITY) {
        if (!active_) {
            return;
        }
        getrlimit(RLIMIT_FSIZE, &previous_);
        // A soft limit above the hard one would be refused: asking for 4096 under a hard limit of
        // 1024 gives 1024.
        const rlimit lowered{std::min(limit, previous_.rlim_max), previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previousAction_);
    }
    ~LentFileLimit() {
        if (active_) {
            sigaction(SIGXFSZ, &previousAction_, nullptr);
            setrlimit(RLIMIT_FSIZE, &previous_);
        }
    }
    LentFileLimit(const LentFileLimit&) = delete;
    LentFileLimit& operator=(const LentFileLimit&) = delete;

private:
    bool active_;
    rlimit previous_{};
    struct sigaction previousAction_ {};
};

// Limits and signal actions belong to the whole process. Without the lock, a second spawn could
// inherit the first one's lowered limit, or save it as the one to restore.
std::mutex spawnMutex;

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so this must precede the opens for relative
    // paths to land in `workDir`.
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    if (!options.stdinPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDWR, 0);
    }
    if (!options.stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!options.stderrPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> words = argv;
    std::vector<std::string> env = ChildEnvironment(options);
    const std::vector<char*> argvPointers = Pointers(words);
    const std::vector<char*> envPointers = Pointers(env);
    // As from a shell: every signal at its default and none blocked. An ignored signal would
    // pass through exec, and the test process ignores some once its kit started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        // Resetting this one would undo the lent ignore, and a write past the limit would kill the
        // child instead of failing.
        sigdelset(&defaults, SIGXFSZ);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int error = 0;
    {
        const std::lock_guard<std::mutex> lock(spawnMutex);
        const LentFileLimit lent(options.fileSizeLimit);
        error = posix_spawn(&pid, argvPointers[0], &actions, &attributes, argvPointers.data(),
                            envPointers.data());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // posix_spawn returns its error; errno is set after the cleanup calls so they cannot
        // overwrite it.
        errno = error;
        return -1;
    }
    return pid;
}

void EndChild(pid_t& pid, int signal) {
    // kill with -1 would signal every process it may reach, so a forgotten pid must stop here.
    if (pid > 0) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

}  // namespace test
