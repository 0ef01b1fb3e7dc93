// One client's connection: reads its requests one at a time (pipelined ones wait in the buffer,
// so answers go out in order), checks each head against the bounds before the body is read, and
// answers from the store through the worker pool.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harbour/ServerCore.h"

namespace harbour {

// What a request is answered.
struct Reply {
    unsigned status = 200;
    std::string body;
    std::string allow = {};  // the methods a path takes, for OPTIONS and 405; none when empty
    const char* retryAfter = nullptr;
    bool close = false;  // the connection is closed after it: its request was not read whole
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server::Core& core, boost::asio::ip::tcp::socket socket, std::string address);
    ~Connection();

    void Start();
    // On the connection's strand: closes it when it waits for a request that has not begun.
    void CloseIfIdle();
    boost::asio::any_io_executor Executor() { return stream_.get_executor(); }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void WaitForRequest();
    void ReadHead();
    void OnHead(boost::beast::error_code error);
    void ReadBody();
    void OnBody(boost::beast::error_code error);
    Reply HeadFault(const Request& request) const;  // status 0: none
    static bool IsMalformed(boost::beast::error_code error);
    std::string_view Buffered() const;
    void Dispatch();
    void Fetch(const Request& request);
    void Post(const Request& request);
    void Health(const Request& request);
    void NoOp(const Request& request);
    enum class Lane { kRead, kWrite };
    void InStore(Lane lane, const Request& request, std::function<Reply(Store&)> job);
    std::string Client(const Request& request) const;
    void Answer(Reply reply);
    void OnWritten(boost::beast::error_code error, bool keepAlive);
    void Close();
    void Drain();
    bool HasBytesWaiting();

    // A way in: a method on a path, and what answers it. The one list of them, read both to
    // answer a request and to say what a path allows.
    struct Route {
        boost::beast::http::verb method;
        std::string_view path;
        void (Connection::*answer)(const Request&);
        bool anyMethod = false;  // every method, the one above aside
        bool benchOnly = false;  // only with ServerConfig::noOpRoute
    };
    static const Route kRoutes[];

    Server::Core& core_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    boost::beast::http::response<boost::beast::http::string_body> response_;
    std::string address_;
    std::string method_ = "-";
    std::string path_ = "-";
    Clock::time_point start_{};
    std::size_t unsent_ = 0;  // the bytes of the answer being written
    bool first_ = true;
    bool waiting_ = false;
    bool closed_ = false;
};

// A connection past a cap: a short 503 and a close.
void Refuse(boost::asio::ip::tcp::socket socket, const Cors& cors);

}  // namespace harbour
