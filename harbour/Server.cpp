/*
 * Owns the listening socket and the connection tables behind Server, whose methods forward to
 * Core. Bind comes before Serve, which runs the loop on its threads until no work is left. A
 * socket goes from Accept to Take, which counts it under its address and starts a Connection;
 * Unsent and Forget then keep that address's counts current. While serving, the acceptor, its
 * pause timer and warnedFull_ are used on one strand, whereas the tables are reached from other
 * threads too and need mutex_.
 */
#include "harbour/Server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <thread>
#include <vector>

#include "harbour/Connection.h"
#include "harbour/ServerCore.h"

namespace harbour {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Many players may arrive at once; the kernel caps this at its own somaxconn.
constexpr int kBacklog = 4096;
// Out of file descriptors: accepting again at once would only spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// With 8 store threads, 2 write and 6 read; with 3, 1 writes and 2 read. With 1, each pool still
// gets a thread of its own, so two run.
std::size_t WriteThreads(const ServerConfig& config) {
    return std::max<std::size_t>(config.storeThreads / 4, 1);
}

}  // namespace

// The parameter config has been moved from once the member is built, so the later initialisers
// read this->config. The timer borrows the acceptor's strand, which keeps its handler from running
// beside Accept or the body of Stop.
Server::Core::Core(Store& store, ServerConfig config)
    : store(store),
      config(std::move(config)),
      limit(this->config.playerSoulsPerMinute, this->config.addressSoulsPerMinute,
            this->config.rateLimitEntries),
      loop(static_cast<int>(std::max<std::size_t>(this->config.ioThreads, 1))),
      acceptor_(net::make_strand(loop)),
      acceptPause_(acceptor_.get_executor()),
      reads(std::max<std::size_t>(this->config.storeThreads - WriteThreads(this->config), 1),
            this->config.storeQueue, this->config.storeQueuePerAddress),
      writes(WriteThreads(this->config), this->config.storeQueue,
             this->config.storeQueuePerAddress) {}

// The host must be a numeric address, as make_address looks up no names. Each step runs only if
// the one before succeeded, and reuse_address has to be set before bind to count. The port is read
// back from the socket because asking for 0 lets the kernel choose.
int Server::Core::Bind(const std::string& host, int port) {
    boost::system::error_code error;
    const auto address = net::ip::make_address(host, error);
    if (error) {
        return -1;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
        acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor_.bind(endpoint, error);
    }
    if (!error) {
        acceptor_.listen(kBacklog, error);
    }
    if (error) {
        acceptor_.close(error);
        return -1;
    }
    return acceptor_.local_endpoint().port();
}

void Server::Core::Serve() {
    // Posted before any thread runs the loop, since run returns at once when there is no work.
    // After a Stop that came first, Accept finds stopping set and does nothing.
    net::post(acceptor_.get_executor(), [this] { Accept(); });
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread runs the loop as well: ioThreads of 2 makes one
    // helper.
    for (std::size_t i = 1; i < config.ioThreads; ++i) {
        helpers.emplace_back([this] { loop.run(); });
    }
    loop.run();
    for (auto& helper : helpers) {
        helper.join();
    }
}

// A request that arrived before the stop is answered: the connections the kernel has made but
// the loop not yet taken are taken first, and a connection with bytes waiting is not idle.
void Server::Core::Stop() {
    net::post(acceptor_.get_executor(), [this] {
        // Set before the cancel, so that the handler of the aborted accept sees it and does not
        // start another.
        stopping = true;
        boost::system::error_code error;
        acceptor_.cancel(error);
        // Without this the accept below would block once the queue is empty; now it reports an
        // error, which ends the loop.
        acceptor_.non_blocking(true, error);
        while (!error && acceptor_.is_open()) {
            tcp::socket socket(net::make_strand(loop));
            acceptor_.accept(socket, error);
            if (!error) {
                Take(std::move(socket));
            }
        }
        acceptor_.close(error);
        acceptPause_.cancel();
        CloseIdleConnections();
    });
}

void Server::Core::CloseIdleConnections() {
    // The strong references outlive the lock, so a connection whose last owner is this list is not
    // destroyed while mutex_ is held, which Forget would have to take again.
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        for (auto& [raw, weak] : connections_) {
            if (auto connection = weak.lock()) {
                live.push_back(std::move(connection));
            }
        }
    }
    for (auto& connection : live) {
        net::post(connection->Executor(), [connection] { connection->CloseIfIdle(); });
    }
}

void Server::Core::Accept() {
    if (stopping) {
        return;
    }
    acceptor_.async_accept(
        net::make_strand(loop), [this](boost::system::error_code error, tcp::socket socket) {
            // An accept may have succeeded just before Stop cancelled it; its socket is already
            // out of the kernel's queue, so the loop in Stop cannot find it.
            if (stopping) {
                if (!error) {
                    Take(std::move(socket));  // made before the stop, and maybe sent a request
                }
                return;
            }
            if (error == net::error::no_descriptors || error == net::error::no_buffer_space ||
                error == net::error::no_memory) {
                // One line per shortage: the flag is cleared by the next connection that is
                // accepted.
                if (!warnedFull_) {
                    Log("rowcraft-harbour: out of file descriptors, not accepting for a moment");
                    warnedFull_ = true;
                }
                acceptPause_.expires_after(kAcceptPause);
                // The error is ignored because a cancel comes from Stop, and Accept then returns
                // on stopping.
                acceptPause_.async_wait([this](boost::system::error_code) { Accept(); });
                return;
            }
            if (!error) {
                warnedFull_ = false;
                Take(std::move(socket));
            }
            Accept();
        });
}

void Server::Core::Take(tcp::socket socket) {
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error) {
        return;  // gone already
    }
    // An answer is written in pieces; without this each would wait on the client's delayed ack.
    socket.set_option(tcp::no_delay(true), error);
    std::string address = peer.address().to_string();
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        const bool perAddressCapped = !config.trustForwardedFor;
        // Makes an entry for an address not seen before. A refusal removes it again while its
        // count is 0, so refused addresses do not pile up; fromAddress dangles after that erase.
        auto& fromAddress = perAddress_[address];
        if (connections_.size() >= config.maxConnections ||
            (perAddressCapped && fromAddress.connections >= config.maxConnectionsPerAddress)) {
            if (fromAddress.connections == 0) {
                perAddress_.erase(address);
            }
            Refuse(std::move(socket), config.cors);
            return;
        }
        ++fromAddress.connections;
        // Built with mutex_ held, so the constructor must not call Forget or Unsent. The table
        // gets a weak pointer and keeps nothing alive.
        connection = std::make_shared<Connection>(*this, std::move(socket), address);
        connections_.emplace(connection.get(), connection);
    }
    // The handler's copy keeps the connection alive until Start has run.
    net::post(connection->Executor(), [connection] { connection->Start(); });
}

// To be called once for each connection taken, with the address it was counted under: a second
// call would take away the count of another connection from there. The unsent bytes go with the
// entry when the last one leaves.
void Server::Core::Forget(Connection* connection, const std::string& address) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
    const auto found = perAddress_.find(address);
    if (found != perAddress_.end() && --found->second.connections == 0) {
        perAddress_.erase(found);
    }
}

// With bytes at 0 this just reads the count. An address without connections gets 0 and no new
// entry, so a late report leaves nothing behind. The sum is signed and stops at 0: 100 held and
// -150 reported gives 0, where unsigned arithmetic would wrap to a huge count.
std::size_t Server::Core::Unsent(const std::string& address, std::ptrdiff_t bytes) {
    std::lock_guard lock(mutex_);
    const auto found = perAddress_.find(address);
    if (found == perAddress_.end()) {
        return 0;
    }
    found->second.unsent = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(found->second.unsent) + bytes, 0));
    return found->second.unsent;
}

Server::Server(Store& store, ServerConfig config)
    : core_(std::make_unique<Core>(store, std::move(config))) {}

// Defaulted here, where Core is complete; the header only declares it, and unique_ptr needs the
// whole type to delete it.
Server::~Server() = default;

int Server::Bind(const std::string& host, int port) {
    return core_->Bind(host, port);
}

void Server::Serve() {
    core_->Serve();
}

void Server::Stop() {
    core_->Stop();
}

}  // namespace harbour
