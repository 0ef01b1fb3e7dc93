// The harbour's log: a line of a request stays one line whatever its fields hold, and a sink that
// stops draining loses lines, never a request, and says how many once it drains again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "harbour/Log.h"
#include "harbour/Secrets.h"

namespace {

// What libpq might quote of an address, and what is left of it once the password is hidden.
TEST(HarbourLogTest, ADatabaseAddressKeepsItsPasswordToItself) {
    const struct {
        const char* name;
        std::string url;
        std::string said;
        std::string left;
    } cases[] = {
        {"a broken address quoted whole", "postgresql://harbour:SECRET@[127.0.0.1/rowcraft",
         "invalid URI: \"postgresql://harbour:SECRET@[127.0.0.1/rowcraft\"",
         "invalid URI: \"postgresql://harbour:***@[127.0.0.1/rowcraft\""},
        {"an @ in the password", "postgres://u:p@ss@host/db", "at u:p@ss@host", "at u:***@host"},
        {"written and decoded", "postgresql://u:a%2Fb@host/db", "a%2Fb or a/b", "*** or ***"},
        {"a parameter", "postgresql://host/db?user=u&password=SECRET&sslmode=x",
         "password=SECRET&sslmode", "password=***&sslmode"},
        {"no password, nothing hidden", "postgresql://harbour@host:5432/rowcraft",
         "role \"harbour\" at host:5432", "role \"harbour\" at host:5432"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(harbour::WithoutSecrets(c.said, c.url), c.left);
    }
}

TEST(HarbourLogTest, ControlCharactersAreEscaped) {
    const struct {
        const char* name;
        std::string field;
        std::string logged;
    } cases[] = {
        {"plain", "GET /v1/souls 200", "GET /v1/souls 200"},
        {"a decoded %0A", "GET /v1/\nPOST /v1/souls 200", "GET /v1/\\x0aPOST /v1/souls 200"},
        {"a carriage return and a tab", "a\r\tb", "a\\x0d\\x09b"},
        {"a backslash stays readable", "a\\x0ab", "a\\\\x0ab"},
        {"delete and a NUL", std::string("a\x7f") + '\0' + "b", "a\\x7f\\x00b"},
        {"UTF-8 is left alone", "魂", "魂"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(harbour::EscapeForLog(c.field), c.logged);
    }
}

std::string ReadAvailable(int fd) {
    std::string said;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    return said;
}

std::string ReadAvailable(int fd);

// A line is cut at 1 KiB, so that the queue holds a bounded number of bytes whatever the paths.
TEST(HarbourLogTest, LongLinesAreCut) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        harbour::Log log(ends[1]);
        log.Line("GET /" + std::string(8000, '\n') + " 414");
        ASSERT_TRUE(log.Close(std::chrono::seconds(10)));
    }
    close(ends[1]);
    const std::string said = ReadAvailable(ends[0]);
    close(ends[0]);
    EXPECT_EQ(said.size(), 1024u + 4);
    EXPECT_EQ(said.rfind("GET /\\x0a\\x0a", 0), 0u) << said.substr(0, 40);
    EXPECT_EQ(said.substr(said.size() - 4), "...\n");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

TEST(HarbourLogTest, AStalledSinkDropsAndCountsLines) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    {
        harbour::Log log(ends[1], /*capacity=*/4);
        // Far more than the pipe and the queue hold, written while nobody reads.
        const std::string line(100, 'x');
        for (int i = 0; i < 1000; ++i) {
            log.Line(line);
        }
        // Reading again lets the writer through; it then tells of the dropped lines.
        std::string said;
        for (int i = 0; i < 1000 && said.find("dropped") == std::string::npos; ++i) {
            said += ReadAvailable(ends[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(said.find(" log lines dropped while the log did not drain\n"), std::string::npos)
            << said.substr(0, 200);
        log.Line("after");
        EXPECT_TRUE(log.Close(std::chrono::seconds(10)));
        said += ReadAvailable(ends[0]);
        EXPECT_EQ(said.substr(said.size() - 6), "after\n");
    }
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
