#include "harbour/Server.h"

#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>
#include <vector>

#include "harbour/Rules.h"

namespace harbour {

namespace {

constexpr const char* kJson = "application/json";

// A fixed set of threads over a bounded queue: when every thread is busy and the queue is full,
// the accepting thread waits, and further clients wait in the kernel's backlog.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t threads, std::size_t queued) : queued_(queued) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < queued_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            job();
        }
    }

    std::size_t queued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "no such path";
        case 405:
            return "method not allowed";
        case 408:
            return "request timed out";
        case 413:
            return "request too large";
        case 414:
            return "request line too long";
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

void Answer(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kJson);
}

std::optional<std::string> Param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) {
        return std::nullopt;
    }
    return req.get_param_value(name);
}

std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

thread_local Clock::time_point t_requestStart{};

}  // namespace

Server::Server(Store& store, ServerConfig config)
    : store_(store),
      config_(std::move(config)),
      limit_(config_.playerSoulsPerMinute, config_.addressSoulsPerMinute),
      http_(std::make_unique<httplib::Server>()) {
    auto& http = *http_;
    const std::size_t threads = config_.threads;
    const std::size_t queued = config_.queuedConnections;
    http.new_task_queue = [threads, queued] { return new BoundedPool(threads, queued); };
    http.set_payload_max_length(kMaxBodyBytes);
    // An answer is written in pieces; without this each would wait on the client's delayed ack.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(
        std::chrono::duration_cast<std::chrono::microseconds>(config_.readTimeout));
    http.set_write_timeout(
        std::chrono::duration_cast<std::chrono::microseconds>(config_.writeTimeout));
    http.set_keep_alive_timeout(config_.keepAliveSeconds);
    http.set_keep_alive_max_count(config_.keepAliveRequests);

    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        t_requestStart = Clock::now();
        const bool isGet = req.method == "GET" || req.method == "HEAD";
        if (req.path == "/v1/souls") {
            if (isGet || req.method == "POST") {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            res.set_header("Allow", "GET, HEAD, POST");
        } else if (req.path == "/v1/health") {
            if (isGet) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            res.set_header("Allow", "GET, HEAD");
        } else {
            Answer(res, 404, ErrorJson(Reason(404)));
            return httplib::Server::HandlerResponse::Handled;
        }
        Answer(res, 405, ErrorJson(Reason(405)));
        return httplib::Server::HandlerResponse::Handled;
    });

    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(ErrorJson(Reason(res.status)), kJson);
        }
    });

    http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string message = "unknown";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            Log("error: " + message);
            Answer(res, 503, ErrorJson(Reason(503)));
        });

    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        double ms = 0;
        if (t_requestStart != Clock::time_point{}) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t_requestStart).count();
        }
        t_requestStart = {};
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", ms);
        Log(req.method + " " + req.path + " " + std::to_string(res.status) + " " + time + " ms");
    });

    http.Post("/v1/souls", [this](const httplib::Request& req, httplib::Response& res) {
        Reading<Post> post = ReadPost(req.body);
        if (!post.value) {
            Answer(res, post.status, ErrorJson(post.error));
            return;
        }
        std::string address = req.remote_addr;
        if (config_.trustForwardedFor) {
            const auto count = req.get_header_value_count("X-Forwarded-For");
            if (count > 0) {
                const std::string hops = req.get_header_value("X-Forwarded-For", count - 1);
                const auto comma = hops.rfind(',');
                address = Trim(comma == std::string::npos ? hops : hops.substr(comma + 1));
            }
        }
        if (!limit_.Admit(post.value->player, address, post.value->souls.size(), config_.clock())) {
            res.set_header("Retry-After", "60");
            Answer(res, 429, ErrorJson(Reason(429)));
            return;
        }
        store_.Add(*post.value);
        Answer(res, 200, nlohmann::json{{"accepted", post.value->souls.size()}}.dump());
    });

    http.Get("/v1/souls", [this](const httplib::Request& req, httplib::Response& res) {
        Reading<Query> query = ReadQuery(Param(req, "from"), Param(req, "to"), Param(req, "limit"),
                                         Param(req, "player"));
        if (!query.value) {
            Answer(res, query.status, ErrorJson(query.error));
            return;
        }
        Answer(res, 200, SoulsJson(store_.Fetch(*query.value)));
    });

    http.Get("/v1/health", [this](const httplib::Request&, httplib::Response& res) {
        Answer(res, 200, nlohmann::json{{"status", "ok"}, {"souls", store_.Count()}}.dump());
    });
}

Server::~Server() = default;

int Server::Bind(const std::string& host, int port) {
    if (port == 0) {
        return http_->bind_to_any_port(host);
    }
    return http_->bind_to_port(host, port) ? port : -1;
}

void Server::Serve() {
    serving_ = true;
    if (!stopRequested_) {
        http_->listen_after_bind();
    }
    finished_ = true;
}

// The HTTP server only stops once it listens: a stop that comes while Serve is on its way waits
// for that moment.
void Server::Stop() {
    stopRequested_ = true;
    while (serving_ && !finished_ && !http_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http_->stop();
}

void Server::Log(const std::string& line) {
    if (config_.log == nullptr) {
        return;
    }
    std::lock_guard lock(logMutex_);
    *config_.log << line << '\n' << std::flush;
}

}  // namespace harbour
