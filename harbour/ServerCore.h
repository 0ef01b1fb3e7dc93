// Inside the server: the event loop, the acceptor and its connection caps, shared by every
// connection. Only Server.cpp and Connection.cpp see it.
#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "harbour/Server.h"
#include "harbour/Workers.h"

namespace harbour {

class Connection;

class Server::Core {
public:
    Core(Store& store, ServerConfig config);

    int Bind(const std::string& host, int port);
    void Serve();
    void Stop();

    // What connections share.
    Store& store;
    const ServerConfig config;
    RateLimit limit;
    boost::asio::io_context loop;
    std::atomic<bool> stopping{false};

    void Log(const std::string& line) const {
        if (config.log) {
            config.log(line);
        }
    }
    // Called by a connection as it goes.
    void Forget(Connection* connection, const std::string& address);
    // The bytes of answers an address has been handed and not taken yet, changed by `bytes`.
    std::size_t Unsent(const std::string& address, std::ptrdiff_t bytes = 0);

private:
    void Accept();
    void Take(boost::asio::ip::tcp::socket socket);
    void CloseIdleConnections();

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptPause_;
    std::mutex mutex_;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
    struct FromAddress {
        std::size_t connections = 0;
        std::size_t unsent = 0;
    };
    std::unordered_map<std::string, FromAddress> perAddress_;
    bool warnedFull_ = false;

public:
    // Last, so that they are gone first: their threads end before the loop and the tables they
    // touch.
    Workers reads;
    Workers writes;
};

}  // namespace harbour
