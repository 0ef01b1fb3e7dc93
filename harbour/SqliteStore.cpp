// The embedded store: one SQLite file in WAL mode, so that fetches read while a post writes.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "harbour/PooledStore.h"
#include "harbour/Store.h"
#include "seas/Rules.h"

namespace harbour {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kConnections = 8;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS souls ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " stretch INTEGER NOT NULL,"
    " x REAL NOT NULL, y REAL NOT NULL, type INTEGER NOT NULL, value REAL NOT NULL,"
    " player TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS souls_by_stretch ON souls (stretch, id);"
    "CREATE INDEX IF NOT EXISTS souls_by_x ON souls (x);";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however its use ends.
class Use {
public:
    explicit Use(Statement& statement) : stmt_(statement.get()) {}
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    sqlite3_stmt* operator*() { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

class Connection {
public:
    explicit Connection(const std::string& path) {
        // No extension loading, no URI names: a request's words never reach a file name.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("sqlite: cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // SQLite opens a file it may not write for reading alone, and says so only at the
        // first post.
        if (sqlite3_db_readonly(db_, "main") == 1) {
            sqlite3_close(db_);
            throw StoreError("sqlite: cannot write " + path + ": the file is read-only");
        }
        try {
            // Full sync: an accepted soul outlives a power cut, not only a crash.
            Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
            Exec(kSchema);
        } catch (const StoreError&) {
            // A folder where the journal cannot be made fails here, on a file that can be written.
            const bool unwritable = sqlite3_errcode(db_) == SQLITE_READONLY;
            const std::string message =
                "sqlite: " +
                (unwritable ? "cannot write " + path + " or the journal beside it: "
                            : "cannot open " + path + ": ") +
                sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw StoreError(message);
        }
        begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
        commit_ = std::make_unique<Statement>(db_, "COMMIT");
        rollback_ = std::make_unique<Statement>(db_, "ROLLBACK");
        insert_ = std::make_unique<Statement>(
            db_,
            "INSERT INTO souls (stretch, x, y, type, value, player) VALUES (?, ?, ?, ?, ?, ?)");
        trim_ = std::make_unique<Statement>(
            db_,
            "DELETE FROM souls WHERE id IN (SELECT id FROM souls WHERE stretch = ?"
            " ORDER BY id DESC LIMIT -1 OFFSET ?)");
        fetch_ = std::make_unique<Statement>(
            db_,
            "SELECT x, y, type, value FROM souls WHERE x >= ? AND x <= ? AND player <> ?"
            " ORDER BY x, id LIMIT ?");
        count_ = std::make_unique<Statement>(db_, "SELECT count(*) FROM souls");
        check_ = std::make_unique<Statement>(db_, "SELECT 1 FROM souls LIMIT 1");
        userVersion_ = std::make_unique<Statement>(db_, "PRAGMA user_version");
    }
    ~Connection() {
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        insert_.reset();
        trim_.reset();
        fetch_.reset();
        count_.reset();
        check_.reset();
        userVersion_.reset();
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // `wait`: as long as the busy timeout for a lock held elsewhere, or not at all.
    void Add(const seas::Post& post, bool wait = true) {
        sqlite3_busy_timeout(db_, wait ? kBusyTimeoutMs : 0);
        struct Restore {
            sqlite3* db;
            ~Restore() { sqlite3_busy_timeout(db, kBusyTimeoutMs); }
        } restore{db_};
        Step(*begin_);
        try {
            std::set<std::int64_t> stretches;
            for (const seas::Soul& soul : post.souls) {
                Use use(*insert_);
                const std::int64_t stretch = seas::StretchOf(soul.x);
                stretches.insert(stretch);
                sqlite3_bind_int64(*use, 1, stretch);
                sqlite3_bind_double(*use, 2, soul.x);
                sqlite3_bind_double(*use, 3, soul.y);
                sqlite3_bind_int(*use, 4, soul.type);
                sqlite3_bind_double(*use, 5, soul.value);
                sqlite3_bind_text(*use, 6, post.player.c_str(), -1, SQLITE_TRANSIENT);
                Done(*use);
            }
            for (std::int64_t stretch : stretches) {
                Use use(*trim_);
                sqlite3_bind_int64(*use, 1, stretch);
                sqlite3_bind_int64(*use, 2, static_cast<sqlite3_int64>(seas::kStretchCap));
                Done(*use);
            }
            Step(*commit_);
        } catch (...) {
            Use use(*rollback_);
            sqlite3_step(*use);
            throw;
        }
    }

    std::vector<seas::Soul> Fetch(const seas::Query& query) {
        Use use(*fetch_);
        sqlite3_bind_double(*use, 1, query.from);
        sqlite3_bind_double(*use, 2, query.to);
        sqlite3_bind_text(*use, 3, query.player.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(*use, 4, static_cast<sqlite3_int64>(query.limit));
        std::vector<seas::Soul> souls;
        int rc;
        while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
            souls.push_back(seas::Soul{sqlite3_column_double(*use, 0),
                                       sqlite3_column_double(*use, 1), sqlite3_column_int(*use, 2),
                                       sqlite3_column_double(*use, 3)});
        }
        if (rc != SQLITE_DONE) {
            Fail();
        }
        return souls;
    }

    std::int64_t Count() {
        Use use(*count_);
        if (sqlite3_step(*use) != SQLITE_ROW) {
            Fail();
        }
        return sqlite3_column_int64(*use, 0);
    }
    void Check() {
        Use use(*check_);
        const int rc = sqlite3_step(*use);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Fail();
        }
    }

    // A write that is kept, as a post's is: the journal beside the file must be made and
    // written as well as the file itself. It leaves the database as it was.
    // `wait`: as long as a post would for a lock held elsewhere, or not at all (health's look).
    void ProbeWrite(bool wait = true) {
        sqlite3_busy_timeout(db_, wait ? kBusyTimeoutMs : 0);
        struct Restore {
            sqlite3* db;
            ~Restore() { sqlite3_busy_timeout(db, kBusyTimeoutMs); }
        } restore{db_};
        std::int64_t version = 0;
        {
            Use use(*userVersion_);
            if (sqlite3_step(*use) != SQLITE_ROW) {
                Fail();
            }
            version = sqlite3_column_int64(*use, 0);
        }
        Step(*begin_);
        try {
            Exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
            Step(*commit_);
        } catch (...) {
            Use use(*rollback_);
            sqlite3_step(*use);
            throw;
        }
    }

    // A file's connection does not break as a server's may: a failed statement leaves it usable.
    bool Broken() const { return false; }
    bool Alive() const { return true; }

private:
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown";
            sqlite3_free(message);
            throw StoreError("sqlite: " + text);
        }
    }
    void Step(Statement& statement) {
        Use use(statement);
        Done(*use);
    }
    void Done(sqlite3_stmt* stmt) {
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            Fail();
        }
    }
    // A lock held past the busy timeout (another program writing) is the database stuck for
    // writes; reads go on beside it in WAL mode.
    [[noreturn]] void Fail() {
        const std::string message = std::string("sqlite: ") + sqlite3_errmsg(db_);
        if (sqlite3_errcode(db_) == SQLITE_BUSY) {
            throw DatabaseStuck(message);
        }
        throw StoreError(message);
    }

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> begin_, commit_, rollback_, insert_, trim_, fetch_, count_, check_,
        userVersion_;
};

std::string WithoutPrefix(const std::string& message) {
    const std::string prefix = "sqlite: ";
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

class SqliteStore : public PooledStore<Connection> {
public:
    explicit SqliteStore(const std::string& path)
        : PooledStore(kConnections, [path] { return std::make_unique<Connection>(path); }) {
        // A harbour that could keep no post would start and answer every post 503.
        try {
            Run([](Connection& c) { c.ProbeWrite(); });
        } catch (const StoreError& e) {
            throw StoreError("sqlite: cannot write " + path +
                             " or the journal beside it: " + WithoutPrefix(e.what()));
        }
    }
    // One writer at a time within the harbour: SQLite takes one anyway, and waiting here is
    // prompt where its busy handler would sleep and retry. Other processes are still waited for
    // through the busy timeout, once: a post that waited its turn while the one before it found
    // the lock held elsewhere is refused, not made to wait the timeout again.
    void Add(const seas::Post& post) override {
        // Once the lock is known to be held, the one post let through looks without waiting:
        // the posts behind it are refused meanwhile, and the first post back finds it free.
        const std::uint64_t seen = StuckTimes(writes_);
        const bool wait = !IsStuck(writes_);
        try {
            Gated(writes_, [&](Connection& c) {
                std::lock_guard lock(writer_);
                if (StuckTimes(writes_) != seen) {
                    throw DatabaseStuck("sqlite: database is locked");
                }
                c.Add(post, wait);
            });
            writeFailed_ = false;
        } catch (...) {
            writeFailed_ = true;
            throw;
        }
    }
    // Reading alone could say ok while every post fails (a disk gone read-only or full): once a
    // post has failed, health writes too, until a write is kept again. It looks without waiting
    // on a lock: health is answered at once, never behind posts.
    StoreHealth Health() override {
        if (writeFailed_) {
            std::unique_lock lock(writer_, std::try_to_lock);
            if (!lock.owns_lock()) {
                return {false, "sqlite: posts are failing, and one is being tried"};
            }
            try {
                Run([](Connection& c) { c.ProbeWrite(false); });
                writeFailed_ = false;
            } catch (const StoreError& e) {
                return {false, e.what()};
            }
        }
        return PooledStore::Health();
    }

private:
    std::mutex writer_;
    std::atomic<bool> writeFailed_{false};
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

std::unique_ptr<Store> OpenStore(const std::string& url, StoreLog log) {
    if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) {
        return OpenSqliteStore(url.substr(7));
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return OpenPostgresStore(url, std::move(log));
    }
    throw StoreError("unknown database '" + url + "': sqlite:PATH or postgresql://...");
}

}  // namespace harbour
