// A small pool of database connections: each request borrows one for its statements, so that no
// two threads share one, and the number of connections stays bounded.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harbour/Store.h"

namespace harbour {

// `Connection` has Alive(): false once it is known to be closed or stuck.
template <typename Connection>
class Pool {
public:
    // A borrower waits at most `wait` for a connection: when the database hangs, every
    // connection is held by a request waiting on it, and a request queued behind them must
    // not wait longer than they do.
    Pool(std::size_t size, std::function<std::unique_ptr<Connection>()> open,
         std::chrono::milliseconds wait = std::chrono::seconds(5))
        : size_(size), open_(std::move(open)), wait_(wait) {}

    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ~Lease() { pool_.Return(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }
        // A broken connection is not given back, and a fresh one is opened in its place later.
        void Discard() { connection_.reset(); }

    private:
        Pool& pool_;
        std::unique_ptr<Connection> connection_;
    };

    Lease Borrow() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!available_.wait_for(lock, wait_,
                                     [&] { return !idle_.empty() || open_count_ < size_; })) {
                throw StoreError("all " + std::to_string(size_) + " database connections are busy");
            }
            if (idle_.empty()) {
                break;
            }
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            // One the server closed while it lay idle (a restart) is found here, not by the
            // request's statement.
            if (connection->Alive()) {
                return Lease(*this, std::move(connection));
            }
            --open_count_;
        }
        ++open_count_;
        lock.unlock();
        try {
            return Lease(*this, open_());
        } catch (...) {
            Return(nullptr);
            throw;
        }
    }

    // When one connection broke under a server that went away, the idle ones went with it.
    void DropIdle() {
        std::vector<std::unique_ptr<Connection>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(idle_);
            open_count_ -= dropped.size();
        }
        available_.notify_all();
    }

    // Opens one connection ahead, so that a bad address is known at start.
    void Warm() { Borrow(); }

private:
    void Return(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard lock(mutex_);
            if (connection) {
                idle_.push_back(std::move(connection));
            } else {
                --open_count_;
            }
        }
        available_.notify_one();
    }

    std::size_t size_;
    std::function<std::unique_ptr<Connection>()> open_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_count_ = 0;
};

}  // namespace harbour
