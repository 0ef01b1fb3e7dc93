/*
 * Starts and controls the two kinds of server the tests talk to, PostgreSQL and the harbour
 * program, and builds and reads the souls and JSON they exchange. FreshDatabase is the usual way
 * in: for PostgreSQL it asks for the shared server, which the first such call sets up with initdb
 * and launches, and then has a database created on it. Each server object keeps its child's pid
 * and must forget or flag it once waitpid has collected it, because that number may then belong to
 * another process. Failures come back as false, null, zero or an empty string, with a reason where
 * the caller passes a place for one.
 */
#include "HarbourSupport.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "HarbourSaid.h"
#include "Spawn.h"
#include "seas/Rules.h"

namespace test {

namespace {

const std::filesystem::path kPostgresBin = "/usr/lib/postgresql/15/bin";

// A file that cannot be opened reads as empty text. ServerProcesses relies on this when a process
// ends between the listing of /proc and the reading of its stat.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Binding to port 0 makes the kernel pick a free port, which getsockname then reveals. The socket
// is closed again so that the server can bind the port itself. Answers 0 if either call fails.
int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(sock);
    return port;
}

// As root, PostgreSQL's programs run as nobody, since PostgreSQL refuses root.
std::vector<std::string> AsServerUser(std::vector<std::string> argv) {
    return AsUnprivileged(std::move(argv));
}

// The processes of a server: the postmaster and the backends it forked.
std::vector<pid_t> ServerProcesses(pid_t postmaster) {
    std::vector<pid_t> pids = {postmaster};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (comm) state ppid ...": the command may hold spaces, the last ')' ends it.
        const std::string stat = ReadFile(entry.path() / "stat");
        // For "41 (a) b) S 7 ..." the text after the last ')' is " S 7 ...", so the state reads as
        // S and the parent as 7. Searching for the first ')' would take "b)" for the state.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == postmaster) {
            pids.push_back(std::stoi(name));
        }
    }
    return pids;
}

// Destroyed when the test program exits, which shuts the server down and removes its folder.
std::unique_ptr<PostgresServer> g_postgres;
std::string g_postgresWhyNot;
// Kept apart from the pointer so that a failed start is remembered too, and later tests skip at
// once instead of trying again.
bool g_postgresTried = false;

}  // namespace

// The value is worked out from x, so it agrees with the rule for a newborn soul at that place.
seas::Soul BoatSoul(double x, double y, int type) {
    return seas::Soul{x, y, type, seas::SoulValueAtBirth(x)};
}

// Pads to 32 lowercase hex digits, with one more char for the closing NUL: 10 becomes 31 zeros and
// an "a".
std::string PlayerId(int n) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

std::string PostBody(const std::string& player, const std::vector<seas::Soul>& souls) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& soul : souls) {
        list.push_back({{"x", soul.x}, {"y", soul.y}, {"type", soul.type}, {"value", soul.value}});
    }
    return nlohmann::json{{"player", player}, {"souls", list}}.dump();
}

std::vector<seas::Soul> SoulsFromJson(const std::string& body) {
    std::vector<seas::Soul> souls;
    // With exceptions turned off, malformed text gives a discarded value, so it ends as an empty
    // list, just like a body without "souls".
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.contains("souls")) {
        return souls;
    }
    for (const auto& s : doc["souls"]) {
        souls.push_back({s["x"].get<double>(), s["y"].get<double>(), s["type"].get<int>(),
                         s["value"].get<double>()});
    }
    return souls;
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& logPath) {
    SpawnOptions options{.workDir = std::filesystem::temp_directory_path(),
                         .stdinPath = "/dev/null",
                         .stdoutPath = logPath,
                         .stderrPath = logPath};
    const pid_t pid = Spawn(argv, options);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A server that fails to start is destroyed at the end of the block, which cleans up its process
// and folder; only the reason stays behind for WhyNot.
PostgresServer* PostgresServer::Shared() {
    if (!g_postgresTried) {
        g_postgresTried = true;
        std::unique_ptr<PostgresServer> server(new PostgresServer);
        if (server->Start(g_postgresWhyNot)) {
            g_postgres = std::move(server);
        }
    }
    return g_postgres.get();
}

const std::string& PostgresServer::WhyNot() {
    return g_postgresWhyNot;
}

bool PostgresServer::Start(std::string& why) {
    if (!std::filesystem::exists(kPostgresBin / "postgres")) {
        why = "no PostgreSQL 15 in " + kPostgresBin.string();
        return false;
    }
    // Outside the scratch folder: the server's user must be able to reach it.
    std::string pattern = (std::filesystem::temp_directory_path() / "rowcraft-pg-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        why = "no scratch folder for PostgreSQL";
        return false;
    }
    folder_ = pattern;
    // mkdtemp opens the folder to its owner alone; when the tests run as root, initdb runs as
    // nobody and could not create the data folder in it.
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    const std::string data = (folder_ / "data").string();
    if (RunToEnd(AsServerUser({(kPostgresBin / "initdb").string(), "-D", data, "-U", "harbour",
                               "--auth=trust", "-E", "UTF8", "--no-sync", "--no-instructions"}),
                 (folder_ / "initdb.log").string()) != 0) {
        why = "initdb failed: " + ReadFile(folder_ / "initdb.log");
        return false;
    }
    // Chosen here and not in Launch, so that a restart comes back on the same port and the URLs
    // already handed out stay valid.
    port_ = FreePort();
    return Launch(why);
}

bool PostgresServer::Launch(std::string& why) {
    const std::string log = (folder_ / "server.log").string();
    const std::string data = (folder_ / "data").string();
    SpawnOptions options{
        .workDir = folder_, .stdinPath = "/dev/null", .stdoutPath = log, .stderrPath = log};
    // setpriv replaces itself with postgres, so pid_ is the postmaster's own even when run as
    // root; the signals and the search for its children depend on that. The Unix socket goes into
    // the server's folder, and -F skips fsync, as the data is thrown away.
    pid_ = Spawn(AsServerUser({(kPostgresBin / "postgres").string(), "-D", data, "-k",
                               folder_.string(), "-h", "127.0.0.1", "-p", std::to_string(port_),
                               "-F", "-c", "max_connections=200"}),
                 options);
    if (pid_ < 0) {
        why = "postgres did not start";
        return false;
    }
    // Ready once a connection is taken; the deadline only stops a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (RunToEnd({(kPostgresBin / "pg_isready").string(), "-h", "127.0.0.1", "-p",
                      std::to_string(port_), "-q"}) == 0) {
            return true;
        }
        // A server that has already exited will never be ready, so the wait ends early. Clearing
        // pid_ keeps the destructor from signalling a collected pid; after a mere timeout it stays
        // set, and the destructor stops the server.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "postgres did not come up: " + ReadFile(log);
    return false;
}

// The drop clears a database of the same name left by an earlier test. Its result is not checked,
// since a database that is still there makes createdb fail, and that gives an empty URL.
std::string PostgresServer::NewDatabase(const std::string& name) {
    RunToEnd({(kPostgresBin / "dropdb").string(), "-h", "127.0.0.1", "-p", std::to_string(port_),
              "-U", "harbour", "--if-exists", name});
    if (RunToEnd({(kPostgresBin / "createdb").string(), "-h", "127.0.0.1", "-p",
                  std::to_string(port_), "-U", "harbour", name}) != 0) {
        return {};
    }
    return "postgresql://harbour@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

bool PostgresServer::Stop() {
    if (pid_ <= 0) {
        return false;
    }
    kill(pid_, SIGINT);  // fast shutdown: the clients are told and cut off
    // Waits for the postmaster to be gone, so that its port and data folder are free for the next
    // Launch.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return true;
}

// A server that is still running is only thawed, not launched a second time.
bool PostgresServer::Restart(std::string& why) {
    Thaw();
    return pid_ > 0 || Launch(why);
}

void PostgresServer::Freeze() {
    // A second call while frozen changes nothing, so the list always names the processes that Thaw
    // has to continue.
    if (pid_ > 0 && frozen_.empty()) {
        frozen_ = ServerProcesses(pid_);
        for (const pid_t pid : frozen_) {
            kill(pid, SIGSTOP);
        }
    }
}

void PostgresServer::Thaw() {
    for (const pid_t pid : frozen_) {
        kill(pid, SIGCONT);
    }
    frozen_.clear();
}

PostgresServer::~PostgresServer() {
    // Must come first: a stopped process does not act on SIGINT until it is continued, and the
    // waitpid below would hang.
    Thaw();
    if (pid_ > 0) {
        kill(pid_, SIGINT);  // fast shutdown
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, which matters in a destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> AsUnprivileged(std::vector<std::string> argv) {
    if (geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    return argv;
}

std::string BackendName(Backend backend) {
    return backend == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// For SQLite this only composes a path in the scratch folder and creates no file. The PostgreSQL
// server is not started until a test asks for that backend.
std::string FreshDatabase(Backend backend, const ScratchFolder& scratch, const std::string& name,
                          std::string& why) {
    if (backend == Backend::kSqlite) {
        return "sqlite:" + (scratch.path() / (name + ".db")).string();
    }
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) {
        why = PostgresServer::WhyNot();
        return {};
    }
    std::string url = server->NewDatabase(name);
    if (url.empty()) {
        why = "createdb " + name + " failed";
    }
    return url;
}

std::filesystem::path HarbourExecutable() {
    return ROWCRAFT_HARBOUR_EXECUTABLE;
}

// Port 0 leaves the choice to the system, so the constructor reads the log until the harbour says
// where it listens. It reports no failure itself: port() stays 0 and Log() holds whatever the
// harbour wrote.
HarbourProcess::HarbourProcess(const std::filesystem::path& workDir, const std::string& database,
                               const std::vector<std::string>& extraArgs) {
    static int count = 0;
    // The running number gives each process a log of its own, even when a test starts several in
    // one folder.
    logPath_ = workDir / ("harbour-" + std::to_string(++count) + ".log");
    SpawnOptions options{.workDir = workDir,
                         .stdinPath = "/dev/null",
                         .stdoutPath = "/dev/null",
                         .stderrPath = logPath_.string()};
    std::vector<std::string> argv = {HarbourExecutable().string(), "--listen", "127.0.0.1:0",
                                     "--database", database};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    pid_ = Spawn(argv, options);
    if (pid_ < 0) {
        // Here the flag means there is no child to signal or collect. Without it the destructor
        // would call kill with pid -1, which addresses every process the user may signal.
        reaped_ = true;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        port_ = test::ListeningPort(Log());
        if (port_ != 0) {
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HarbourProcess::~HarbourProcess() {
    if (!reaped_) {
        // SIGKILL cannot be caught or ignored, so the waitpid that follows comes to an end.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void HarbourProcess::Signal(int sig) {
    if (!reaped_) {
        kill(pid_, sig);
    }
}

// Polls so that the deadline can be kept. The exit code is handed out once: a call after the
// process was collected, here or in the constructor, answers nullopt. After a timeout the process
// is still running and can be waited for again.
std::optional<int> HarbourProcess::Wait(std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!reaped_ && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string HarbourProcess::Log() const {
    return ReadFile(logPath_);
}

}  // namespace test
