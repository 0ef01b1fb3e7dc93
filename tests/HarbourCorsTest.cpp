// The real harbour answering pages of other origins: an origin named with --allow-origin gets the
// headers its browser needs, on preflights and on plain answers (refusals included, so that the
// page can read why); any other origin, and a harbour that names none, gets none of them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "HarbourSupport.h"

namespace {

using test::BoatSoul;
using test::PlayerId;

constexpr const char* kPage = "http://page.example:8000";
constexpr const char* kOtherPage = "https://other.example";

enum class Ask { kPreflight, kGet, kPost, kBadPost };

const char* AskName(Ask ask) {
    switch (ask) {
        case Ask::kPreflight:
            return "preflight";
        case Ask::kGet:
            return "GET";
        case Ask::kPost:
            return "POST";
        case Ask::kBadPost:
            return "malformed POST";
    }
    return "?";
}

// The timeouts are guards against a hang only.
httplib::Result Send(int port, Ask ask, const std::string& origin, int n) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(20));
    httplib::Headers headers;
    if (!origin.empty()) {
        headers.emplace("Origin", origin);
    }
    switch (ask) {
        case Ask::kPreflight:
            headers.emplace("Access-Control-Request-Method", "POST");
            headers.emplace("Access-Control-Request-Headers", "content-type");
            return client.Options("/v1/souls", headers);
        case Ask::kGet:
            return client.Get("/v1/souls?from=0&to=4096", headers);
        case Ask::kPost:
            return client.Post("/v1/souls", headers,
                               test::PostBody(PlayerId(n), {BoatSoul(1000.0 + n * 300)}),
                               "application/json");
        case Ask::kBadPost:
            return client.Post("/v1/souls", headers, "{", "application/json");
    }
    return httplib::Result(nullptr, httplib::Error::Unknown);
}

bool ListsWord(const std::string& list, std::string word) {
    std::string lower = list;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

bool HasAnyCorsHeader(const httplib::Response& response) {
    return std::any_of(response.headers.begin(), response.headers.end(), [](const auto& header) {
        return ListsWord(header.first.substr(0, 15), "access-control-");
    });
}

class HarbourCorsTest : public ::testing::Test {
protected:
    std::string Database() { return "sqlite:" + (scratch_.path() / "souls.db").string(); }
    test::ScratchFolder scratch_;
};

TEST_F(HarbourCorsTest, OnlyNamedOriginsGetCorsHeaders) {
    test::HarbourProcess harbour(
        scratch_.path(), Database(),
        {"--allow-origin", kPage, "--allow-origin=" + std::string(kOtherPage)});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    const struct {
        const char* name;
        std::string origin;
        bool allowed;
    } origins[] = {
        {"the first named origin", kPage, true},
        {"the second named origin", kOtherPage, true},
        {"another origin", "http://elsewhere.example", false},
        {"the named host on another port", "http://page.example:8001", false},
        {"the named host by the other scheme", "https://page.example:8000", false},
        {"the origin browsers give a file page", "null", false},
        {"no origin: the game itself", "", false},
    };
    const struct {
        Ask ask;
        int status;
    } asks[] = {{Ask::kPreflight, 204}, {Ask::kGet, 200}, {Ask::kPost, 200}, {Ask::kBadPost, 400}};
    int n = 0;
    for (const auto& origin : origins) {
        for (const auto& ask : asks) {
            SCOPED_TRACE(std::string(origin.name) + ", " + AskName(ask.ask));
            const auto answer = Send(harbour.port(), ask.ask, origin.origin, ++n);
            ASSERT_TRUE(answer) << harbour.Log();
            EXPECT_EQ(answer->status, ask.status);
            // A cache in front must keep one answer per origin once any origin is named.
            EXPECT_TRUE(ListsWord(answer->get_header_value("Vary"), "origin"));
            if (!origin.allowed) {
                EXPECT_FALSE(HasAnyCorsHeader(*answer));
                continue;
            }
            EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), origin.origin);
            EXPECT_FALSE(answer->has_header("Access-Control-Allow-Credentials"));
            const bool preflight = ask.ask == Ask::kPreflight;
            const std::string methods = answer->get_header_value("Access-Control-Allow-Methods");
            EXPECT_EQ(preflight, ListsWord(methods, "POST") && ListsWord(methods, "GET"))
                << methods;
            EXPECT_EQ(preflight, ListsWord(answer->get_header_value("Access-Control-Allow-Headers"),
                                           "content-type"));
            EXPECT_EQ(preflight,
                      std::atoi(answer->get_header_value("Access-Control-Max-Age").c_str()) > 0);
            // The client obeys Retry-After, which a page may read only when it is exposed.
            EXPECT_EQ(!preflight,
                      ListsWord(answer->get_header_value("Access-Control-Expose-Headers"),
                                "retry-after"));
        }
    }
}

// Without --allow-origin the answers are the harbour's as they always were: no CORS at all.
TEST_F(HarbourCorsTest, NoNamedOriginMeansNoCorsHeaders) {
    test::HarbourProcess harbour(scratch_.path(), Database());
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    int n = 0;
    for (const Ask ask : {Ask::kPreflight, Ask::kGet, Ask::kPost}) {
        SCOPED_TRACE(AskName(ask));
        const auto answer = Send(harbour.port(), ask, kPage, ++n);
        ASSERT_TRUE(answer) << harbour.Log();
        EXPECT_FALSE(HasAnyCorsHeader(*answer));
        EXPECT_FALSE(answer->has_header("Vary"));
    }
}

}  // namespace
