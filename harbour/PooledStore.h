// A store whose connections each run the statements themselves: every call borrows one from a
// bounded pool, and a connection that broke under a call is dropped instead of given back.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
        Gated(writes_, [&](Connection& c) { c.Add(post); });
    }
    std::vector<seas::Soul> Fetch(const seas::Query& query) override {
        std::vector<seas::Soul> souls;
        Gated(reads_, [&](Connection& c) { souls = c.Fetch(query); });
        return souls;
    }
    std::int64_t Count() override {
        std::int64_t count = 0;
        Gated(reads_, [&](Connection& c) { count = c.Count(); });
        return count;
    }
    StoreHealth Health() override {
        try {
            Gated(reads_, [](Connection& c) { c.Check(); });
            return {};
        } catch (const StoreError& e) {
            return {false, e.what()};
        }
    }

protected:
    // Whether the database was last found stuck for calls of one kind (reads, or writes: a write
    // lock held elsewhere stops only those), and whether a call is out finding out if it is still.
    struct Gate {
        std::mutex mutex;
        bool stuck = false;
        bool probing = false;
        std::uint64_t stuckTimes = 0;  // how often it was found stuck
        std::string why;
    };
    static bool IsStuck(Gate& gate) {
        std::lock_guard lock(gate.mutex);
        return gate.stuck;
    }
    static std::uint64_t StuckTimes(Gate& gate) {
        std::lock_guard lock(gate.mutex);
        return gate.stuckTimes;
    }

    // While the database is stuck for a kind of call, one call at a time goes to it and the others
    // are refused at once, so that a queue of them never waits out the timeout one after another.
    template <typename Work>
    void Gated(Gate& gate, Work work) {
        bool probe = false;
        {
            std::lock_guard lock(gate.mutex);
            if (gate.stuck) {
                if (gate.probing) {
                    throw DatabaseStuck(gate.why + " (not asked again while another call waits)");
                }
                gate.probing = probe = true;
            }
        }
        try {
            Run(work);
        } catch (const DatabaseStuck& e) {
            std::lock_guard lock(gate.mutex);
            gate.stuck = true;
            ++gate.stuckTimes;
            gate.why = e.what();
            gate.probing = gate.probing && !probe;
            throw;
        } catch (...) {
            Settle(gate, probe);
            throw;
        }
        Settle(gate, probe);
    }
    static void Settle(Gate& gate, bool probe) {
        std::lock_guard lock(gate.mutex);
        gate.stuck = false;
        gate.probing = gate.probing && !probe;
    }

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

    Gate reads_;
    Gate writes_;

private:
    Pool<Connection> pool_;
};

}  // namespace harbour
