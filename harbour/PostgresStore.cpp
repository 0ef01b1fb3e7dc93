// The shared store: several harbours, on one machine or many, over one PostgreSQL database. The
// stretch cap holds across them through a transaction lock per stretch.
#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <set>

#include "harbour/OneLine.h"
#include "harbour/PooledStore.h"
#include "harbour/Secrets.h"
#include "harbour/Store.h"
#include "seas/Post.h"
#include "seas/Rules.h"

namespace harbour {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kConnections = 8;
// A database that does not answer is told within seconds: a connection is made within
// connect_timeout (libpq's least, in seconds), and the server gives up a statement after
// statement_timeout (a post waits there for another on its stretch, briefly).
constexpr const char* kConnectTimeoutSeconds = "2";
constexpr const char* kSessionOptions = "-c statement_timeout=2000";
// For a server that answers nothing at all: its own statement timeout would have answered first.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);
// Data sent and not taken within this ends the connection (a machine gone from the network).
constexpr const char* kTcpUserTimeoutMs = "5000";
// Taken while the table is made, so that harbours starting together do not trip over each other.
constexpr const char* kSchemaLockKey = "-7457";

// Quiet while it runs: each connection would otherwise be told that the table is already there.
const char* const kSchema =
    "SET client_min_messages = warning;"
    "CREATE TABLE IF NOT EXISTS souls ("
    " id BIGSERIAL PRIMARY KEY,"
    " stretch BIGINT NOT NULL,"
    " x DOUBLE PRECISION NOT NULL, y DOUBLE PRECISION NOT NULL,"
    " type SMALLINT NOT NULL, value DOUBLE PRECISION NOT NULL,"
    " player TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS souls_by_stretch ON souls (stretch, id);"
    "CREATE INDEX IF NOT EXISTS souls_by_x ON souls (x);"
    "RESET client_min_messages;";

struct Statement {
    const char* name;
    const char* sql;
    int params;
};

const Statement kBegin{"begin", "BEGIN", 0};
const Statement kCommit{"commit", "COMMIT", 0};
const Statement kRollback{"rollback", "ROLLBACK", 0};
// A post is five round trips however many souls it holds: its fields go as arrays. The locks
// are taken in the order of the array, which is sorted, so that two posts over the same
// stretches never wait on each other in a ring (volatile functions run after ORDER BY).
const Statement kLock{"lock",
                      "SELECT pg_advisory_xact_lock(s) FROM unnest($1::bigint[])"
                      " WITH ORDINALITY AS u(s, n) ORDER BY n",
                      1};
const Statement kInsert{"insert",
                        "INSERT INTO souls (stretch, x, y, type, value, player)"
                        " SELECT s, x, y, t, v, $6::text FROM unnest($1::bigint[], $2::float8[],"
                        " $3::float8[], $4::smallint[], $5::float8[]) WITH ORDINALITY"
                        " AS u(s, x, y, t, v, n) ORDER BY n",
                        6};
const Statement kTrim{"trim",
                      "DELETE FROM souls WHERE id IN (SELECT id FROM (SELECT id, row_number()"
                      " OVER (PARTITION BY stretch ORDER BY id DESC) AS newer FROM souls"
                      " WHERE stretch = ANY($1::bigint[])) AS ranked WHERE newer > $2::bigint)",
                      2};
const Statement kFetch{"fetch",
                       "SELECT x, y, type, value FROM souls WHERE x >= $1::float8 AND"
                       " x <= $2::float8 AND player <> $3::text ORDER BY x, id LIMIT $4::bigint",
                       4};
const Statement kCount{"count", "SELECT count(*) FROM souls", 0};
const Statement kPing{"ping", "SELECT 1", 0};
const Statement kSchemaLock{"schema_lock", "SELECT pg_advisory_lock($1::bigint)", 1};
const Statement kSchemaUnlock{"schema_unlock", "SELECT pg_advisory_unlock($1::bigint)", 1};

// Doubles go as text with every digit, so that they come back bit for bit.
std::string Text(double number) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, end);
}

// A number as the database writes it; it writes none that does not read whole.
double NumberOf(const char* text) {
    double out = 0;
    seas::ReadWholeNumber(text, out);
    return out;
}

class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return result_; }

private:
    PGresult* result_;
};

// Ours first and the address's after it, so that what the address sets wins.
PGconn* Connect(const std::string& url) {
    const char* const keys[] = {"connect_timeout",
                                "options",
                                "keepalives",
                                "keepalives_idle",
                                "keepalives_interval",
                                "keepalives_count",
                                "tcp_user_timeout",
                                "dbname",
                                nullptr};
    const char* const values[] = {kConnectTimeoutSeconds, kSessionOptions, "1",    "10", "5", "3",
                                  kTcpUserTimeoutMs,      url.c_str(),     nullptr};
    return PQconnectdbParams(keys, values, 1);
}

void PassNotice(void* log, const char* message) {
    const StoreLog& to = *static_cast<const StoreLog*>(log);
    if (to) {
        to("postgresql: " + OneLine(message));
    }
}

// Every statement goes out and comes back without blocking, so that a server that takes the
// statement and never answers (stopped, or its machine gone) holds a request for
// kAnswerTimeout at most; the connection is then given up.
class Connection {
public:
    Connection(const std::string& url, std::shared_ptr<const StoreLog> log)
        : url_(url), log_(std::move(log)), conn_(Connect(url)) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = OneLine(PQerrorMessage(conn_));
            PQfinish(conn_);
            // Refused or timed out alike: calls are held back while one finds out.
            throw DatabaseStuck(WithoutSecrets("postgresql: cannot connect: " + message, url_));
        }
        PQsetNoticeProcessor(conn_, PassNotice, const_cast<StoreLog*>(log_.get()));
        try {
            if (PQsetnonblocking(conn_, 1) != 0) {
                Fail(nullptr);
            }
            // The table first: a statement is prepared against the table it names.
            Prepare({&kSchemaLock, &kSchemaUnlock});
            Run(kSchemaLock, {kSchemaLockKey}, PGRES_TUPLES_OK);
            const auto made = Await(PQsendQuery(conn_, kSchema));
            Run(kSchemaUnlock, {kSchemaLockKey}, PGRES_TUPLES_OK);
            Check(*made, PGRES_COMMAND_OK);
            Prepare({&kBegin, &kCommit, &kRollback, &kLock, &kInsert, &kTrim, &kFetch, &kCount,
                     &kPing});
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Broken() const { return stuck_ || PQstatus(conn_) != CONNECTION_OK; }
    // Reads what came while it lay idle: a server that shut down has said so (told as a notice
    // once it is parsed) and closed it.
    bool Alive() {
        if (Broken()) {
            return false;
        }
        PQconsumeInput(conn_);
        PQisBusy(conn_);
        return !Broken();
    }

    void Add(const seas::Post& post) {
        std::set<std::int64_t> stretches;
        std::string stretchOf = "{", xs = "{", ys = "{", types = "{", values = "{";
        for (const seas::Soul& soul : post.souls) {
            stretches.insert(seas::StretchOf(soul.x));
            if (&soul != &post.souls.front()) {
                for (std::string* list : {&stretchOf, &xs, &ys, &types, &values}) {
                    list->push_back(',');
                }
            }
            stretchOf.append(std::to_string(seas::StretchOf(soul.x)));
            xs.append(Text(soul.x));
            ys.append(Text(soul.y));
            types.append(std::to_string(soul.type));
            values.append(Text(soul.value));
        }
        std::string sorted = "{";
        for (std::int64_t stretch : stretches) {
            if (sorted.size() > 1) {
                sorted.push_back(',');
            }
            sorted.append(std::to_string(stretch));
        }
        sorted.push_back('}');
        Run(kBegin, {}, PGRES_COMMAND_OK);
        try {
            Run(kLock, {sorted}, PGRES_TUPLES_OK);
            Run(kInsert,
                {stretchOf + "}", xs + "}", ys + "}", types + "}", values + "}", post.player},
                PGRES_COMMAND_OK);
            Run(kTrim, {sorted, std::to_string(seas::kStretchCap)}, PGRES_COMMAND_OK);
            // A connection lost during the commit may have kept the post: it is not made again.
            committing_ = true;
            Run(kCommit, {}, PGRES_COMMAND_OK);
            committing_ = false;
        } catch (...) {
            committing_ = false;
            RollBack();
            throw;
        }
    }

    std::vector<seas::Soul> Fetch(const seas::Query& query) {
        auto result = Run(
            kFetch, {Text(query.from), Text(query.to), query.player, std::to_string(query.limit)},
            PGRES_TUPLES_OK);
        std::vector<seas::Soul> souls;
        const int rows = PQntuples(result->get());
        souls.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            souls.push_back(
                seas::Soul{NumberOf(PQgetvalue(result->get(), row, 0)),
                           NumberOf(PQgetvalue(result->get(), row, 1)),
                           static_cast<int>(NumberOf(PQgetvalue(result->get(), row, 2))),
                           NumberOf(PQgetvalue(result->get(), row, 3))});
        }
        return souls;
    }

    std::int64_t Count() {
        auto result = Run(kCount, {}, PGRES_TUPLES_OK);
        return std::stoll(PQgetvalue(result->get(), 0, 0));
    }

    void Check() { Run(kPing, {}, PGRES_TUPLES_OK); }

private:
    void RollBack() {
        if (Broken()) {
            return;
        }
        try {
            Run(kRollback, {}, PGRES_COMMAND_OK);
        } catch (const StoreError&) {
            // The first failure is the one told; a connection left in a transaction is broken.
        }
    }
    void Prepare(std::initializer_list<const Statement*> statements) {
        for (const Statement* s : statements) {
            Check(*Await(PQsendPrepare(conn_, s->name, s->sql, s->params, nullptr)),
                  PGRES_COMMAND_OK);
        }
    }
    std::unique_ptr<Result> Run(const Statement& statement, const std::vector<std::string>& params,
                                ExecStatusType expected) {
        std::vector<const char*> values;
        for (const std::string& param : params) {
            values.push_back(param.c_str());
        }
        auto result =
            Await(PQsendQueryPrepared(conn_, statement.name, static_cast<int>(values.size()),
                                      values.data(), nullptr, nullptr, 0));
        Check(*result, expected);
        return result;
    }
    // The statement's result (its first failure, if any) once the server has said all of it.
    std::unique_ptr<Result> Await(int sent) {
        if (sent == 0) {
            Fail(nullptr);
        }
        const auto deadline = Clock::now() + kAnswerTimeout;
        int flushed;
        while ((flushed = PQflush(conn_)) == 1) {
            WaitFor(POLLIN | POLLOUT, deadline);
        }
        if (flushed < 0) {
            Fail(nullptr);
        }
        std::unique_ptr<Result> kept;
        for (;;) {
            while (PQisBusy(conn_)) {
                WaitFor(POLLIN, deadline);
            }
            PGresult* next = PQgetResult(conn_);
            if (next == nullptr) {
                break;
            }
            auto result = std::make_unique<Result>(next);
            if (!kept || PQresultStatus(kept->get()) != PGRES_FATAL_ERROR) {
                kept = std::move(result);
            }
        }
        if (!kept) {
            Fail(nullptr);
        }
        return kept;
    }
    void WaitFor(short events, Clock::time_point deadline) {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd fd{PQsocket(conn_), events, 0};
            const int ready = left > 0 ? poll(&fd, 1, static_cast<int>(left)) : 0;
            if (ready > 0) {
                break;
            }
            if (ready == 0) {
                stuck_ = true;
                throw DatabaseStuck("postgresql: no answer within " +
                                    std::to_string(kAnswerTimeout.count()) + " s");
            }
            if (errno != EINTR) {
                Fail(nullptr);
            }
        }
        if (PQconsumeInput(conn_) == 0) {
            Fail(nullptr);
        }
    }
    void Check(const Result& result, ExecStatusType expected) {
        if (PQresultStatus(result.get()) != expected) {
            Fail(result.get());
        }
    }
    [[noreturn]] void Fail(const PGresult* result) {
        std::string message = result ? PQresultErrorMessage(result) : "";
        if (message.empty()) {
            message = PQerrorMessage(conn_);
        }
        message = WithoutSecrets("postgresql: " + OneLine(message), url_);
        if (Broken() && !committing_) {
            throw ConnectionLost(message);
        }
        throw StoreError(message);
    }

    std::string url_;  // only to keep its secrets out of what is said
    std::shared_ptr<const StoreLog> log_;
    PGconn* conn_;
    bool stuck_ = false;
    bool committing_ = false;
};

class PostgresStore : public PooledStore<Connection> {
public:
    PostgresStore(const std::string& url, std::shared_ptr<const StoreLog> log)
        : PooledStore(kConnections, [url, log] { return std::make_unique<Connection>(url, log); }) {
    }
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, StoreLog log) {
    return std::make_unique<PostgresStore>(url, std::make_shared<const StoreLog>(std::move(log)));
}

}  // namespace harbour
