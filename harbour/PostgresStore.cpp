// The shared store: several harbours, on one machine or many, over one PostgreSQL database. The
// stretch cap holds across them through a transaction lock per stretch.
#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <set>

#include "harbour/PooledStore.h"
#include "harbour/Rules.h"
#include "harbour/Store.h"

namespace harbour {

namespace {

constexpr std::size_t kConnections = 8;
// Taken while the table is made, so that harbours starting together do not trip over each other.
constexpr const char* kSchemaLockKey = "-7457";

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS souls ("
    " id BIGSERIAL PRIMARY KEY,"
    " stretch BIGINT NOT NULL,"
    " x DOUBLE PRECISION NOT NULL, y DOUBLE PRECISION NOT NULL,"
    " type SMALLINT NOT NULL, value DOUBLE PRECISION NOT NULL,"
    " player TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS souls_by_stretch ON souls (stretch, id);"
    "CREATE INDEX IF NOT EXISTS souls_by_x ON souls (x);";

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
const Statement kSchemaLock{"schema_lock", "SELECT pg_advisory_lock($1::bigint)", 1};
const Statement kSchemaUnlock{"schema_unlock", "SELECT pg_advisory_unlock($1::bigint)", 1};

// Doubles go as text with every digit, so that they come back bit for bit.
std::string Text(double number) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, end);
}

double ParseDouble(const char* text) {
    double out = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), out);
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

class Connection {
public:
    explicit Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw StoreError("postgresql: cannot connect: " + message);
        }
        try {
            // The table first: a statement is prepared against the table it names.
            Prepare({&kSchemaLock, &kSchemaUnlock});
            Run(kSchemaLock, {kSchemaLockKey}, PGRES_TUPLES_OK);
            Result made(PQexec(conn_, kSchema));
            Run(kSchemaUnlock, {kSchemaLockKey}, PGRES_TUPLES_OK);
            Check(made, PGRES_COMMAND_OK);
            Prepare({&kBegin, &kCommit, &kRollback, &kLock, &kInsert, &kTrim, &kFetch, &kCount});
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    void Add(const Post& post) {
        std::set<std::int64_t> stretches;
        std::string stretchOf = "{", xs = "{", ys = "{", types = "{", values = "{";
        for (const Soul& soul : post.souls) {
            stretches.insert(StretchOf(soul.x));
            if (&soul != &post.souls.front()) {
                for (std::string* list : {&stretchOf, &xs, &ys, &types, &values}) {
                    list->push_back(',');
                }
            }
            stretchOf.append(std::to_string(StretchOf(soul.x)));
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
            Run(kTrim, {sorted, std::to_string(kStretchCap)}, PGRES_COMMAND_OK);
            Run(kCommit, {}, PGRES_COMMAND_OK);
        } catch (...) {
            if (!Broken()) {
                Result result(
                    PQexecPrepared(conn_, kRollback.name, 0, nullptr, nullptr, nullptr, 0));
            }
            throw;
        }
    }

    std::vector<Soul> Fetch(const Query& query) {
        auto result = Run(
            kFetch, {Text(query.from), Text(query.to), query.player, std::to_string(query.limit)},
            PGRES_TUPLES_OK);
        std::vector<Soul> souls;
        const int rows = PQntuples(result->get());
        souls.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            souls.push_back(Soul{ParseDouble(PQgetvalue(result->get(), row, 0)),
                                 ParseDouble(PQgetvalue(result->get(), row, 1)),
                                 static_cast<int>(ParseDouble(PQgetvalue(result->get(), row, 2))),
                                 ParseDouble(PQgetvalue(result->get(), row, 3))});
        }
        return souls;
    }

    std::int64_t Count() {
        auto result = Run(kCount, {}, PGRES_TUPLES_OK);
        return std::stoll(PQgetvalue(result->get(), 0, 0));
    }

private:
    void Prepare(std::initializer_list<const Statement*> statements) {
        for (const Statement* s : statements) {
            Result result(PQprepare(conn_, s->name, s->sql, s->params, nullptr));
            Check(result, PGRES_COMMAND_OK);
        }
    }
    std::unique_ptr<Result> Run(const Statement& statement, const std::vector<std::string>& params,
                                ExecStatusType expected) {
        std::vector<const char*> values;
        for (const std::string& param : params) {
            values.push_back(param.c_str());
        }
        auto result = std::make_unique<Result>(PQexecPrepared(conn_, statement.name,
                                                              static_cast<int>(values.size()),
                                                              values.data(), nullptr, nullptr, 0));
        Check(*result, expected);
        return result;
    }
    void Check(const Result& result, ExecStatusType expected) {
        if (PQresultStatus(result.get()) != expected) {
            throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_));
        }
    }

    PGconn* conn_;
};

class PostgresStore : public PooledStore<Connection> {
public:
    explicit PostgresStore(const std::string& url)
        : PooledStore(kConnections, [url] { return std::make_unique<Connection>(url); }) {}
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}

}  // namespace harbour
