// Where the souls are kept: one interface, an embedded SQLite file or a PostgreSQL server shared
// by several harbours.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "seas/Post.h"

namespace harbour {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The database does not answer in time (a server stopped or unreachable, a write lock held
// elsewhere): the store refuses the calls of that kind at once while one call at a time finds
// out whether it answers again.
struct DatabaseStuck : StoreError {
    using StoreError::StoreError;
};

// What the health route tells of the store: ok, or why it cannot serve now.
struct StoreHealth {
    bool ok = true;
    std::string reason;
};

class Store {
public:
    virtual ~Store() = default;
    // Keeps every soul of the post in one transaction; a stretch past its cap drops its oldest.
    // Throws StoreError when the database fails (nothing of the post is kept then).
    virtual void Add(const seas::Post& post) = 0;
    // The souls with x in [from, to], sorted by x, at most `limit`, none of `player`'s.
    virtual std::vector<seas::Soul> Fetch(const seas::Query& query) = 0;
    virtual std::int64_t Count() = 0;
    // Asks the database itself; never throws.
    virtual StoreHealth Health() {
        try {
            Count();
            return {};
        } catch (const StoreError& e) {
            return {false, e.what()};
        }
    }
};

// Where a store tells what its database says unasked (PostgreSQL's notices), one line each.
using StoreLog = std::function<void(std::string_view)>;

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); throws StoreError when the
// database cannot be opened, its table made, or (SQLite) the file written.
std::unique_ptr<Store> OpenStore(const std::string& url, StoreLog log = {});
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, StoreLog log = {});

}  // namespace harbour
