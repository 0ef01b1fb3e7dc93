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

// `Connection` has Add, Fetch and Count as the store's, and Broken().
template <typename Connection>
class PooledStore : public Store {
public:
    PooledStore(std::size_t connections, std::function<std::unique_ptr<Connection>()> open)
        : pool_(connections, std::move(open)) {
        pool_.Warm();
    }
    void Add(const Post& post) override {
        Run([&](Connection& c) { c.Add(post); });
    }
    std::vector<Soul> Fetch(const Query& query) override {
        std::vector<Soul> souls;
        Run([&](Connection& c) { souls = c.Fetch(query); });
        return souls;
    }
    std::int64_t Count() override {
        std::int64_t count = 0;
        Run([&](Connection& c) { count = c.Count(); });
        return count;
    }

private:
    template <typename Work>
    void Run(Work work) {
        auto lease = pool_.Borrow();
        try {
            work(*lease);
        } catch (...) {
            if (lease->Broken()) {
                lease.Discard();
            }
            throw;
        }
    }

    Pool<Connection> pool_;
};

}  // namespace harbour
