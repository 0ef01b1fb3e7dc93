#include "harbour/Connection.h"

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "harbour/PercentDecoding.h"
#include "seas/Answer.h"
#include "seas/Post.h"

namespace harbour {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kFirstRead = 1024;
// After the last answer the client gets this long to take it before the socket is closed, so
// that unread bytes of a refused request do not turn the answer into a reset.
constexpr auto kLinger = std::chrono::milliseconds(500);
// A request's head: its first line and each header at most 8 KiB, at most 100 headers, and the
// whole head at most 64 KiB, so that a connection's buffer is bounded before the head is read.
constexpr std::size_t kMaxLineBytes = 8 * 1024;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// What a connection's buffer may hold of bytes not yet parsed: a head, or a chunk's size line or
// the trailers after the last chunk, which the parser would otherwise wait on without end.
constexpr std::size_t kMaxBufferBytes = kMaxHeadBytes + kFirstRead;
// The harbour's own: whether it and its database answer.
constexpr std::string_view kHealthPath = "/v1/health";

const char* Reason(unsigned status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "no such path";
        case 405:
            return "method not allowed";
        case 413:
            return "request too large";
        case 414:
            return "request line too long";
        case 415:
            return "encoded bodies are not taken";
        case 429:
            return "too many souls, try again later";
        case 431:
            return "headers too large";
        case 503:
            return "the database is not answering";
        default:
            return status >= 500 ? "server error" : "refused";
    }
}

Reply Refusal(unsigned status, bool close = false) {
    return {status, seas::ErrorJson(Reason(status)), {}, nullptr, close};
}

// A refusal in words of its own, always with a close: what came after it cannot be trusted to
// start where the refused request ended.
Reply RefusalSaying(unsigned status, std::string_view words) {
    return {status, seas::ErrorJson(std::string(words)), {}, nullptr, true};
}

std::string_view View(beast::string_view text) {
    return {text.data(), text.size()};
}

// What a page of another origin needs to read the answer, when its origin is allowed; a
// preflight is a route's OPTIONS asked with the method to come. `headDone`: the request was read
// whole, so what it asks is known (a refused one is answered as a plain request).
void SetCorsHeaders(const Cors& cors, const http::request<http::string_body>& request,
                    bool headDone, std::string_view origin, const Reply& reply,
                    http::response<http::string_body>& response) {
    const bool preflight =
        headDone && request.method() == http::verb::options && !reply.allow.empty() &&
        request.find(http::field::access_control_request_method) != request.end();
    for (const auto& [name, value] : cors.Headers(origin, preflight, reply.allow)) {
        response.set(name, value);
    }
}

bool SameWord(std::string_view a, std::string_view b) {
    return beast::iequals(beast::string_view(a.data(), a.size()),
                          beast::string_view(b.data(), b.size()));
}

bool IsAbsoluteForm(std::string_view target) {
    const auto scheme = target.find("://");
    return scheme != std::string_view::npos && (SameWord(target.substr(0, scheme), "http") ||
                                                SameWord(target.substr(0, scheme), "https"));
}

// The path and query of a target, from the absolute form a proxy sends as well as the usual.
std::string_view OriginForm(std::string_view target) {
    if (!IsAbsoluteForm(target)) {
        return target;
    }
    const auto authority = target.find("://") + 3;
    const auto path = target.find_first_of("/?", authority);
    return path == std::string_view::npos ? std::string_view("/") : target.substr(path);
}

// The first value of `name` in a query string, decoded.
std::optional<std::string> Param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (PercentDecoded(pair.substr(0, equals), true) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : PercentDecoded(pair.substr(equals + 1), true);
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return std::nullopt;
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string_view::npos ? std::string()
                                           : std::string(text.substr(first, last - first + 1));
}

}  // namespace

namespace {

// The Origin of a head the parser gave up on, read from its raw bytes, so that a refusal of a
// broken request still reaches the page that sent it.
std::string_view OriginIn(std::string_view head) {
    head = head.substr(0, head.find("\r\n\r\n"));
    constexpr std::string_view kName = "origin:";
    std::size_t line = head.find("\r\n");
    while (line != std::string_view::npos) {
        line += 2;
        const auto end = head.find("\r\n", line);
        const std::string_view field = head.substr(line, end - line);
        if (field.size() > kName.size() && SameWord(field.substr(0, kName.size()), kName)) {
            const std::string_view value = field.substr(kName.size());
            const auto first = value.find_first_not_of(" \t");
            const auto last = value.find_last_not_of(" \t");
            return first == std::string_view::npos ? std::string_view()
                                                   : value.substr(first, last - first + 1);
        }
        line = end;
    }
    return {};
}

}  // namespace

Connection::Connection(Server::Core& core, tcp::socket socket, std::string address)
    : core_(core),
      stream_(std::move(socket)),
      buffer_(kMaxBufferBytes),
      address_(std::move(address)) {}

Connection::~Connection() {
    core_.Unsent(address_, -static_cast<std::ptrdiff_t>(unsent_));
    core_.Forget(this, address_);
}

void Connection::Start() {
    WaitForRequest();
}

// The wait is cancelled rather than the socket closed: a read that has taken a request's bytes
// but not yet handed them over would lose them.
void Connection::CloseIfIdle() {
    if (waiting_ && buffer_.size() == 0) {
        beast::error_code ignored;
        stream_.socket().cancel(ignored);
    }
}

// Whether the client has sent what the loop has not read yet: a request that arrived.
bool Connection::HasBytesWaiting() {
    beast::error_code error;
    return stream_.socket().available(error) > 0 && !error;
}

// Waits for a request's first bytes, holding a small buffer and no thread; a pipelined request
// already in the buffer goes straight on.
void Connection::WaitForRequest() {
    if (core_.stopping && buffer_.size() == 0 && !HasBytesWaiting()) {
        Close();
        return;
    }
    method_ = path_ = "-";
    if (buffer_.size() > 0) {
        ReadHead();
        return;
    }
    buffer_.shrink_to_fit();
    waiting_ = true;
    stream_.expires_after(first_ ? core_.config.headerTimeout : core_.config.idleTimeout);
    stream_.async_read_some(
        buffer_.prepare(kFirstRead),
        [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->buffer_.commit(bytes);
            if (error == net::error::operation_aborted && self->core_.stopping && !self->closed_) {
                self->WaitForRequest();  // cancelled by the stop: closes unless a request came
                return;
            }
            if (error || self->closed_) {
                self->Close();
                return;
            }
            self->ReadHead();
        });
}

void Connection::ReadHead() {
    first_ = false;
    waiting_ = true;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
    parser_->body_limit(seas::kMaxBodyBytes);
    stream_.expires_after(core_.config.headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHead(error); });
}

void Connection::OnHead(beast::error_code error) {
    waiting_ = false;
    start_ = Clock::now();
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        // Cut off before the head was whole: a first line that never ended is too long itself.
        const auto lineEnd = Buffered().find("\r\n");
        Answer(Refusal(lineEnd == std::string_view::npos || lineEnd > kMaxLineBytes ? 414 : 431,
                       true));
        return;
    }
    if (error == http::error::body_limit) {
        Answer(Refusal(413, true));
        return;
    }
    if (closed_ || (error && !IsMalformed(error))) {
        Close();  // gone, too slow, or cut off: nobody to answer
        return;
    }
    if (error) {
        Answer(Refusal(400, true));
        return;
    }
    const Request& request = parser_->get();
    method_ = std::string(request.method_string());
    const std::string_view target = OriginForm(View(request.target()));
    path_ = PercentDecoded(target.substr(0, target.find('?')));
    if (const Reply fault = HeadFault(request); fault.status != 0) {
        Answer(fault);
        return;
    }
    if (parser_->is_done()) {
        Dispatch();
        return;
    }
    // curl asks before it sends a body of more than a kilobyte; without the go-ahead it waits a
    // second on its own. A client of HTTP/1.0 knows no interim answer, and sends the body anyway.
    if (request.version() >= 11 && beast::iequals(request[http::field::expect], "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(core_.config.writeTimeout);
        net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) {
                                 self->Close();
                                 return;
                             }
                             self->ReadBody();
                         });
        return;
    }
    ReadBody();
}

void Connection::ReadBody() {
    stream_.expires_after(core_.config.headerTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnBody(error); });
}

// What the parser said no to for the request's own fault, as opposed to a client gone or slow.
bool Connection::IsMalformed(beast::error_code error) {
    return error.category() == make_error_code(http::error::bad_method).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

std::string_view Connection::Buffered() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
}

// Bounds the parser does not keep itself, and the framing it would take too kindly, checked on
// the whole head before any body is read. Each refusal closes the connection: a body whose end
// is in doubt would otherwise be read as the next request.
Reply Connection::HeadFault(const Request& request) const {
    // The request line as a whole: a long method is as long a line as a long path.
    if (request.method_string().size() + request.target().size() + 10 > kMaxLineBytes) {
        return Refusal(414, true);
    }
    std::size_t headers = 0;
    for (const auto& field : request) {
        if (++headers > kMaxHeaders ||
            field.name_string().size() + field.value().size() + 2 > kMaxLineBytes) {
            return Refusal(431, true);
        }
    }
    // RFC 9112 3.2: one Host, and an HTTP/1.1 request without it is refused.
    const auto hosts = std::distance(request.equal_range(http::field::host).first,
                                     request.equal_range(http::field::host).second);
    if (hosts > 1 || (hosts == 0 && request.version() >= 11)) {
        return RefusalSaying(400, "a request names its Host once");
    }
    // RFC 9112 6.1 and 6.3: only a body whose last coding is chunked has a known end, and
    // HTTP/1.0 knows no Transfer-Encoding at all.
    const auto [first, last] = request.equal_range(http::field::transfer_encoding);
    if (first != last) {
        std::vector<std::string> codings;
        for (auto it = first; it != last; ++it) {
            for (const auto coding : http::token_list(it->value())) {
                codings.emplace_back(coding);
            }
        }
        const auto chunks = std::count_if(codings.begin(), codings.end(),
                                          [](const auto& c) { return SameWord(c, "chunked"); });
        if (request.version() < 11 || codings.empty() || chunks != 1 ||
            !SameWord(codings.back(), "chunked") ||
            request.find(http::field::content_length) != request.end()) {
            return RefusalSaying(400, "a body ends by its Content-Length or its last chunk");
        }
        if (codings.size() > 1) {
            return Refusal(415, true);
        }
    }
    // An encoded body could unpack to many times its size; the game never sends one.
    if (request.find(http::field::content_encoding) != request.end()) {
        return Refusal(415, true);
    }
    return {0, {}};
}

void Connection::OnBody(beast::error_code error) {
    if (error == http::error::body_limit) {
        Answer(Refusal(413, true));
        return;
    }
    // A chunk's size line or the trailers past what a head may be.
    if (error == http::error::buffer_overflow) {
        Answer(Refusal(431, true));
        return;
    }
    if (error && IsMalformed(error) && !closed_) {
        Answer(Refusal(400, true));
        return;
    }
    if (error) {
        Close();
        return;
    }
    Dispatch();
}

const Connection::Route Connection::kRoutes[] = {
    {http::verb::get, seas::kSoulsPath, &Connection::Fetch},
    {http::verb::head, seas::kSoulsPath, &Connection::Fetch},
    {http::verb::post, seas::kSoulsPath, &Connection::Post},
    {http::verb::get, kHealthPath, &Connection::Health},
    {http::verb::head, kHealthPath, &Connection::Health},
    {http::verb::unknown, "/noop", &Connection::NoOp, true, true},
};

// The route of the request's method and path; a path known for other methods alone answers what
// it allows (OPTIONS asks just that), an unknown one 404.
void Connection::Dispatch() {
    const Request& request = parser_->get();
    std::string allow;
    for (const Route& route : kRoutes) {
        if (route.path != path_ || (route.benchOnly && !core_.config.noOpRoute)) {
            continue;
        }
        if (route.anyMethod || route.method == request.method()) {
            (this->*route.answer)(request);
            return;
        }
        allow += std::string(View(http::to_string(route.method))) + ", ";
    }
    if (allow.empty()) {
        Answer(Refusal(404));
        return;
    }
    allow += "OPTIONS";
    if (request.method() == http::verb::options) {
        Answer({204, {}, std::move(allow)});
        return;
    }
    Reply reply = Refusal(405);
    reply.allow = std::move(allow);
    Answer(std::move(reply));
}

void Connection::Fetch(const Request& request) {
    const std::string_view target = View(request.target());
    const auto question = target.find('?');
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    seas::Reading<seas::Query> reading =
        seas::ReadQuery(Param(query, seas::field::kFrom), Param(query, seas::field::kTo),
                        Param(query, seas::field::kLimit), Param(query, seas::field::kPlayer));
    if (!reading.value) {
        Answer({static_cast<unsigned>(reading.status), seas::ErrorJson(reading.error)});
        return;
    }
    InStore(Lane::kRead, request, [query = *reading.value](Store& store) {
        return Reply{200, seas::SoulsJson(store.Fetch(query))};
    });
}

void Connection::Health(const Request& request) {
    InStore(Lane::kRead, request, [self = shared_from_this()](Store& store) {
        const StoreHealth health = store.Health();
        if (!health.ok) {
            // The reason names the database's host, port and role: the log's, not the public's.
            self->core_.Log("health: " + health.reason);
            Reply reply = Refusal(503);
            reply.retryAfter = "1";
            return reply;
        }
        return Reply{200, nlohmann::json{{"status", "ok"}, {"souls", store.Count()}}.dump()};
    });
}

// What the load bench measures the HTTP side by: the answers' shape, without the store.
void Connection::NoOp(const Request& request) {
    static const std::string kAccepted = seas::AcceptedJson(0);
    static const std::string kNoSouls = seas::SoulsJson({});
    const bool post = request.method() == http::verb::post;
    InStore(post ? Lane::kWrite : Lane::kRead, request, [post](Store&) {
        return Reply{200, post ? kAccepted : kNoSouls};
    });
}

void Connection::Post(const Request& request) {
    seas::Reading<seas::Post> post = seas::ReadPost(request.body());
    if (!post.value) {
        Answer({static_cast<unsigned>(post.status), seas::ErrorJson(post.error)});
        return;
    }
    const std::size_t souls = post.value->souls.size();
    if (!core_.limit.Admit(post.value->player, Client(request), souls, core_.config.clock())) {
        Reply reply = Refusal(429);
        reply.retryAfter = "60";
        Answer(std::move(reply));
        return;
    }
    InStore(Lane::kWrite, request, [post = std::move(*post.value), souls](Store& store) {
        store.Add(post);
        return Reply{200, seas::AcceptedJson(souls)};
    });
}

// Whose request it is: the connection's address, or behind a trusted proxy the client it names
// last.
std::string Connection::Client(const Request& request) const {
    std::string address = address_;
    if (core_.config.trustForwardedFor) {
        const auto [first, last] = request.equal_range("X-Forwarded-For");
        std::string_view hops;
        for (auto it = first; it != last; ++it) {
            hops = View(it->value());
        }
        if (first != last) {
            const auto comma = hops.rfind(',');
            address = Trim(comma == std::string_view::npos ? hops : hops.substr(comma + 1));
        }
    }
    return address;
}

namespace {

// A full queue is the harbour's own state, not the database's.
Reply Busy() {
    return {503, seas::ErrorJson("the harbour is busy, try again later"), {}, "1"};
}

}  // namespace

// Runs a store call on the pool of its kind; its answer comes back to this connection's strand.
// The work guard keeps the loop running while the call is out. An address past its share of the
// queue, or with more answers not taken than it may have, is told the harbour is busy.
void Connection::InStore(Lane lane, const Request& request, std::function<Reply(Store&)> job) {
    if (core_.Unsent(address_) > core_.config.unsentBytesPerAddress) {
        Answer(Busy());
        return;
    }
    auto guard = net::make_work_guard(core_.loop);
    Workers& workers = lane == Lane::kWrite ? core_.writes : core_.reads;
    const auto admission = workers.TryPost(
        Client(request), [self = shared_from_this(), job = std::move(job), guard]() mutable {
            Reply reply;
            try {
                reply = job(self->core_.store);
            } catch (const std::exception& e) {
                self->core_.Log(std::string("error: ") + e.what());
                reply = Refusal(503);
                reply.retryAfter = "1";
            }
            // The connection goes with its answer: once posted, the worker holds nothing of it.
            auto executor = self->stream_.get_executor();
            net::post(executor, [self = std::move(self), reply = std::move(reply)]() mutable {
                self->Answer(std::move(reply));
            });
            guard.reset();
        });
    if (admission != Workers::Admission::kQueued) {
        Answer(Busy());
    }
}

void Connection::Answer(Reply reply) {
    const bool head =
        parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head;
    const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    // Once stopping, a connection is closed after its last answer; a request pipelined behind
    // this one arrived before the stop, and is answered too.
    const bool keepAlive = !reply.close && (!core_.stopping || buffer_.size() > 0) && parser_ &&
                           parser_->is_header_done() && parser_->get().keep_alive();
    response_ = {};
    response_.result(reply.status);
    response_.version(version);
    if (!reply.allow.empty()) {
        response_.set(http::field::allow, reply.allow);
    }
    if (reply.retryAfter != nullptr) {
        response_.set(http::field::retry_after, reply.retryAfter);
    }
    // Every answer to an allowed page carries its headers, a refusal of a broken head too:
    // without them the page sees a network failure instead of the status.
    if (parser_) {
        std::string_view origin = View(parser_->get()[http::field::origin]);
        if (origin.empty() && !parser_->is_header_done()) {
            origin = OriginIn(Buffered());
        }
        SetCorsHeaders(core_.config.cors, parser_->get(), parser_->is_header_done(), origin, reply,
                       response_);
    }
    if (reply.status != 204) {
        response_.set(http::field::content_type, "application/json");
        if (head) {
            response_.content_length(reply.body.size());
        } else {
            response_.body() = std::move(reply.body);
            response_.prepare_payload();
        }
    }
    response_.keep_alive(keepAlive);
    unsent_ = response_.body().size();
    core_.Unsent(address_, static_cast<std::ptrdiff_t>(unsent_));
    stream_.expires_after(core_.config.writeTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                          self->OnWritten(error, keepAlive);
                      });
}

void Connection::OnWritten(beast::error_code error, bool keepAlive) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", ms);
    core_.Log(method_ + " " + path_ + " " + std::to_string(response_.result_int()) + " " + time +
              " ms");
    // Taken by the kernel: the answer is no longer this connection's to hold.
    core_.Unsent(address_, -static_cast<std::ptrdiff_t>(unsent_));
    unsent_ = 0;
    response_.body() = {};
    if (error || !keepAlive) {
        Close();
        return;
    }
    parser_.reset();
    WaitForRequest();
}

// Says it is done sending, then waits a moment for the client to close first, reading and
// dropping whatever it still sends.
void Connection::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    buffer_.shrink_to_fit();
    stream_.expires_after(kLinger);
    Drain();
}

void Connection::Drain() {
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                if (error) {
                                    self->stream_.close();
                                    return;
                                }
                                self->Drain();
                            });
}

namespace {

// The answer past a cap, written without a parser: the headers an allowed page needs are the
// only part that differs between clients.
std::string CapAnswer(const Cors& cors, std::string_view origin) {
    static const std::string body = seas::ErrorJson("too many connections, try again later");
    std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n";
    for (const auto& [name, value] : cors.Headers(origin, false, {})) {
        answer += name + ": " + value + "\r\n";
    }
    return answer + "\r\n" + body;
}

// Reads what the client sends first (its head, for the Origin, for kLinger and 8 KiB at most),
// answers, and drains until the client closes or kLinger runs out.
struct Refused : std::enable_shared_from_this<Refused> {
    Refused(tcp::socket socket, const Cors& cors)
        : socket(std::move(socket)), timer(this->socket.get_executor()), cors(cors) {}
    void Start() {
        timer.expires_after(kLinger);
        timer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) {
                beast::error_code ignored;
                self->socket.cancel(ignored);  // the head's wait, then the drain
            }
        });
        ReadHead();
    }
    void ReadHead() {
        socket.async_read_some(
            net::buffer(scratch),
            [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                self->head.append(self->scratch.data(), bytes);
                if (!error && self->head.find("\r\n\r\n") == std::string::npos &&
                    self->head.size() < kMaxLineBytes) {
                    self->ReadHead();
                    return;
                }
                self->Answer();
            });
    }
    void Answer() {
        answer = CapAnswer(cors, OriginIn(head));
        head.clear();
        timer.cancel();
        timer.expires_after(kLinger);
        timer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) {
                beast::error_code ignored;
                self->socket.close(ignored);  // a client that neither reads nor closes
            }
        });
        net::async_write(socket, net::buffer(answer),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             beast::error_code ignored;
                             self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                             if (error) {
                                 self->Done();
                                 return;
                             }
                             self->Drain();
                         });
    }
    void Drain() {
        socket.async_read_some(net::buffer(scratch),
                               [self = shared_from_this()](beast::error_code error, std::size_t) {
                                   if (error) {
                                       self->Done();
                                       return;
                                   }
                                   self->Drain();
                               });
    }
    void Done() {
        beast::error_code ignored;
        timer.cancel();
        socket.close(ignored);
    }
    tcp::socket socket;
    net::steady_timer timer;
    const Cors& cors;
    std::string head;
    std::string answer;
    std::array<char, 512> scratch{};
};

}  // namespace

void Refuse(tcp::socket socket, const Cors& cors) {
    std::make_shared<Refused>(std::move(socket), cors)->Start();
}

}  // namespace harbour
