// What the harbour's tests share: souls a real boat could leave, a PostgreSQL server of the
// tests' own, the real harbour program, and the stores of both kinds behind one name.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "harbour/Store.h"
#include "seas/Post.h"

namespace test {

seas::Soul BoatSoul(double x, double y = 400.0, int type = 0);
// A player id made from a number, so that each test names its players plainly.
std::string PlayerId(int n);
std::string PostBody(const std::string& player, const std::vector<seas::Soul>& souls);
std::vector<seas::Soul> SoulsFromJson(const std::string& body);

// Runs a program to its end and answers its exit code (-1 when it could not run or was killed).
int RunToEnd(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null");

// A PostgreSQL server on loopback, started once for the whole test program from Debian's
// package; as root it runs as nobody, since PostgreSQL refuses root.
class PostgresServer {
public:
    // The running server, or null with `WhyNot()` saying why it could not start.
    static PostgresServer* Shared();
    static const std::string& WhyNot();
    // A fresh, empty database on it, named by the caller.
    std::string NewDatabase(const std::string& name);
    ~PostgresServer();

    // An outage for a test: the server shut down (its clients cut off) and started again on
    // the same port and data, or every process of it stopped and let go on.
    bool Stop();
    bool Restart(std::string& why);
    void Freeze();
    void Thaw();

private:
    PostgresServer() = default;
    bool Start(std::string& why);
    bool Launch(std::string& why);
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::vector<pid_t> frozen_;
};

// The arguments that run a program as nobody when the tests run as root (which every file
// lets write), and as they are otherwise.
std::vector<std::string> AsUnprivileged(std::vector<std::string> argv);

enum class Backend { kSqlite, kPostgres };
std::string BackendName(Backend backend);

// A database URL of the given kind, fresh for one test: a file in `scratch`, or a database on
// the shared PostgreSQL server. Empty, with the reason in `why`, when PostgreSQL is not there.
std::string FreshDatabase(Backend backend, const ScratchFolder& scratch, const std::string& name,
                          std::string& why);

// The real rowcraft-harbour, listening on a free loopback port.
class HarbourProcess {
public:
    HarbourProcess(const std::filesystem::path& workDir, const std::string& database,
                   const std::vector<std::string>& extraArgs = {});
    ~HarbourProcess();
    HarbourProcess(const HarbourProcess&) = delete;
    HarbourProcess& operator=(const HarbourProcess&) = delete;

    int port() const { return port_; }  // 0 when it never said where it listens
    pid_t pid() const { return pid_; }
    void Signal(int sig);
    // The exit code once it ends, or nullopt when it has not ended by the deadline (a guard
    // against a hang only) or was killed by a signal.
    std::optional<int> Wait(std::chrono::seconds deadline = std::chrono::seconds(20));
    std::string Log() const;

private:
    std::filesystem::path logPath_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int port_ = 0;
};

std::filesystem::path HarbourExecutable();

}  // namespace test
