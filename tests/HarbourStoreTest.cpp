// The store's promises, held by both backends alike: the stretch cap, the order and bounds of a
// fetch, and posts from many threads and several harbours at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "HarbourSupport.h"
#include "harbour/Store.h"
#include "seas/Rules.h"

namespace {

using seas::Post;
using seas::Query;
using seas::Soul;
using test::Backend;
using test::BoatSoul;
using test::PlayerId;

class HarbourStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // A second store over the same database stands for a second harbour.
    std::unique_ptr<harbour::Store> Open() { return harbour::OpenStore(url_); }

    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        name = name.substr(0, name.find('/'));
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        std::string why;
        url_ = test::FreshDatabase(GetParam(), scratch_, "store_" + name, why);
        if (url_.empty()) {
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        }
        store_ = Open();
    }

    std::vector<Soul> All(const std::string& leaveOut = {}) {
        return store_->Fetch(Query{0, seas::kMaxSoulX, seas::kMaxSoulsPerFetch, leaveOut});
    }

    test::ScratchFolder scratch_;
    std::string url_;
    std::unique_ptr<harbour::Store> store_;
};

// The ninth soul in a stretch takes the place of the oldest there, whether the souls come one
// post at a time or in one post, and the stretches beside it are left alone.
TEST_P(HarbourStoreTest, FullStretchDropsItsOldest) {
    const struct {
        const char* name;
        int soulsPerPost;
    } cases[] = {{"one by one", 1}, {"in one post", 12}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double base = 1'000'000.0 * ++round;  // each case on a stretch of its own
        const double stretchStart = std::floor(base / 256) * 256;
        std::vector<Soul> posted;
        for (int i = 0; i < 12; ++i) {
            posted.push_back(BoatSoul(stretchStart + 10 * i + 1));
        }
        const Soul beside = BoatSoul(stretchStart + 256 + 5);  // the next stretch
        store_->Add(Post{PlayerId(1), {beside}});
        for (std::size_t i = 0; i < posted.size(); i += c.soulsPerPost) {
            const auto end = std::min(posted.size(), i + c.soulsPerPost);
            store_->Add(
                Post{PlayerId(2), std::vector<Soul>(posted.begin() + i, posted.begin() + end)});
        }
        const auto kept =
            store_->Fetch(Query{stretchStart, stretchStart + 255.999, seas::kMaxSoulsPerFetch, {}});
        EXPECT_EQ(kept, std::vector<Soul>(posted.end() - 8, posted.end()));
        EXPECT_EQ(store_->Fetch(Query{beside.x, beside.x, 10, {}}), std::vector<Soul>{beside});
    }
    EXPECT_EQ(store_->Count(), 2 * (8 + 1));
}

// A fetch is sorted by x whatever the order of posting, takes both ends of its range, stops at
// its limit and leaves out the asking player's own souls.
TEST_P(HarbourStoreTest, FetchIsSortedBoundedAndLeavesOutThePlayer) {
    // Each on a stretch of its own, posted out of order by two players.
    const std::vector<double> xs = {5120, 1024, 3072, 2048, 4096, 512};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        store_->Add(Post{PlayerId(i % 2 == 0 ? 1 : 2), {BoatSoul(xs[i], 300 + i, int(i % 2))}});
    }
    auto xsOf = [](const std::vector<Soul>& souls) {
        std::vector<double> out;
        for (const auto& soul : souls) {
            out.push_back(soul.x);
        }
        return out;
    };
    const struct {
        const char* name;
        Query query;
        std::vector<double> expected;
    } cases[] = {
        {"all, sorted", {0, 1e6, 100, {}}, {512, 1024, 2048, 3072, 4096, 5120}},
        {"both ends taken", {1024, 3072, 100, {}}, {1024, 2048, 3072}},
        {"limit keeps the lowest", {0, 1e6, 2, {}}, {512, 1024}},
        {"limit zero", {0, 1e6, 0, {}}, {}},
        {"a point", {2048, 2048, 100, {}}, {2048}},
        {"nothing there", {6000, 7000, 100, {}}, {}},
        {"player 1 sees player 2's", {0, 1e6, 100, PlayerId(1)}, {512, 1024, 2048}},
        {"player 2 sees player 1's", {0, 1e6, 100, PlayerId(2)}, {3072, 4096, 5120}},
        {"a stranger sees all", {0, 1e6, 100, PlayerId(3)}, {512, 1024, 2048, 3072, 4096, 5120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xsOf(store_->Fetch(c.query)), c.expected);
    }
    // Every field comes back bit for bit.
    EXPECT_EQ(store_->Fetch(Query{3072, 3072, 1, {}}), std::vector<Soul>{BoatSoul(3072, 302, 0)});
}

// Several harbours over one database, each with several threads posting at once: every soul
// posted into a quiet stretch is kept, and a crowded stretch never holds more than its cap.
TEST_P(HarbourStoreTest, ConcurrentPostsLoseNothingAndKeepTheCap) {
    constexpr int kHarbours = 2;
    constexpr int kThreadsEach = 4;
    constexpr int kPostsEach = 15;
    constexpr int kCrowded = 3;  // stretches every thread posts into
    std::vector<std::unique_ptr<harbour::Store>> harbours;
    for (int h = 0; h < kHarbours; ++h) {
        harbours.push_back(Open());
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kHarbours * kThreadsEach; ++t) {
        threads.emplace_back([&, t] {
            harbour::Store& store = *harbours[t % kHarbours];
            for (int p = 0; p < kPostsEach; ++p) {
                // Quiet stretches: one for each (thread, post); crowded ones start at 0.
                const double quiet = 256.0 * (1000 + t * kPostsEach + p) + 7;
                std::vector<Soul> souls = {BoatSoul(quiet), BoatSoul(quiet + 1)};
                for (int c = 0; c < kCrowded; ++c) {
                    souls.push_back(BoatSoul(256.0 * c + (t * kPostsEach + p) % 250));
                }
                try {
                    store.Add(Post{PlayerId(t), souls});
                } catch (const harbour::StoreError& e) {
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(failures, 0);
    const int quietSouls = kHarbours * kThreadsEach * kPostsEach * 2;
    EXPECT_EQ(store_->Count(), quietSouls + kCrowded * seas::kStretchCap);
    for (int c = 0; c < kCrowded; ++c) {
        EXPECT_EQ(store_->Fetch(Query{256.0 * c, 256.0 * c + 255, 100, {}}).size(),
                  std::size_t(seas::kStretchCap))
            << "stretch " << c;
    }
    EXPECT_EQ(
        store_->Fetch(Query{256.0 * 1000, seas::kMaxSoulX, seas::kMaxSoulsPerFetch, {}}).size(),
        std::size_t(quietSouls));
}

// What was kept is there for a store opened afresh on the same database.
TEST_P(HarbourStoreTest, ReopenedStoreKeepsEverySoul) {
    const std::vector<Soul> souls = {BoatSoul(100, 260, 1), BoatSoul(700.25, 590.5, 0),
                                     BoatSoul(123456789.5, 412.125, 1)};
    store_->Add(Post{PlayerId(9), souls});
    store_.reset();
    store_ = Open();
    EXPECT_EQ(All(), souls);
    EXPECT_EQ(store_->Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, HarbourStoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
