// A store whose connections each run the statements themselves: every call borrows one from a
// bounded pool, and a connection that broke under a call is dropped instead of given back.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "harbour/Pool.h"
#include "harbour/Store.h"

namespace harbour {

// A connection that broke before anything of the call could have been kept: the call may be
// made again, on a fresh connection.
struct ConnectionLost : StoreError {
    using StoreError::StoreError;
};

// `Connection` has Add, Fetch and Count as the store's, Check (a cheap question that fails as
// the calls would), Alive() and Broken().
template <typename Connection>
class PooledStore : public Store {
public:
    PooledStore(std::size_t connections, std::function<std::unique_ptr<Connection>()> open)
        : pool_(connections, std::move(open)) {
        pool_.Warm();
    }
    void Add(const seas::Post& post) override {
        Run([&](Connection& c) { c.Add(post); });
    }
    std::vector<seas::Soul> Fetch(const seas::Query& query) override {
        std::vector<seas::Soul> souls;
        Run([&](Connection& c) { souls = c.Fetch(query); });
        return souls;
    }
    std::int64_t Count() override {
        std::int64_t count = 0;
        Run([&](Connection& c) { count = c.Count(); });
        return count;
    }
    StoreHealth Health() override {
        try {
            Run([](Connection& c) { c.Check(); });
            return {};
        } catch (const StoreError& e) {
            return {false, e.what()};
        }
    }

protected:
    // A server restarted under the pool leaves it connections that fail at their first use; the
    // call is made once more on a fresh one, so that no request fails once the server is back.
    template <typename Work>
    void Run(Work work) {
        for (int attempt = 0;; ++attempt) {
            auto lease = pool_.Borrow();
            try {
                work(*lease);
                return;
            } catch (const ConnectionLost&) {
                lease.Discard();
                pool_.DropIdle();
                if (attempt > 0) {
                    throw;
                }
            } catch (...) {
                if (lease->Broken()) {
                    lease.Discard();
                    pool_.DropIdle();
                }
                throw;
            }
        }
    }

private:
    Pool<Connection> pool_;
};

}  // namespace harbour
