// Saves and loads at the limits of the machine: a save that finds no memory or no thread, a load
// that runs out of memory, a write cut short, and the fast paths a huge sea goes through, which
// must give exactly the text and the souls the plain paths give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "SeaSupport.h"
#include "TestSupport.h"
#include "base/Folders.h"
#include "base/TextLines.h"
#include "records/AtomicFile.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "records/SaveWorker.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

namespace fs = std::filesystem;

using test::ReadWhole;
using test::WriteWhole;

std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The row as reading its fields one by one makes it.
records::ItemRow RowFieldByField(const std::string& line) {
    auto fields = SplitFields(line, ',', EmptyFields::TrailingDropped, 5);
    fields.resize(5);
    return {records::ReadLenientDouble(fields[0]), records::ReadLenientDouble(fields[1]),
            records::ReadLenientInt(fields[2]), records::ReadLenientInt(fields[3]),
            records::ReadLenientDouble(fields[4])};
}

void ExpectSameBits(const records::ItemRow& a, const records::ItemRow& b) {
    EXPECT_EQ(std::memcmp(&a.x, &b.x, sizeof a.x), 0) << a.x << " " << b.x;
    EXPECT_EQ(std::memcmp(&a.y, &b.y, sizeof a.y), 0) << a.y << " " << b.y;
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.age, b.age);
    EXPECT_EQ(std::memcmp(&a.value, &b.value, sizeof a.value), 0) << a.value << " " << b.value;
}

TEST(SaveTextLimitsTest, PlainLinesReadAsReadingFieldByFieldDoes) {
    // Lines of the written shape go the fast way; every other line must be turned down, so that
    // it is read field by field.
    const struct {
        std::string line;
        bool plain;
    } cases[] = {
        {"4000.500000000000,300.000000000000,0,125,1.500000000000,", true},
        {"-7.000000000000,-0.000000000000,-1,2147483647,0.000000000000,", true},
        {"12,3,1001,0,7,", true},
        {"4000.5,300,0,125,1.5", false},           // the last field not ended
        {"4000.5,300,0,125,1.5,surplus,", false},  // surplus fields
        {" 4000.5,300,0,125,1.5,", false},         // white space
        {"+4000.5,300,0,125,1.5,", false},         // a plus
        {"4e3,300,0,125,1.5,", false},             // an exponent
        {"4000.,300,0,125,1.5,", false},           // a point without decimals
        {".5,300,0,125,1.5,", false},              // decimals without a whole part
        {"1,2,99999999999,3,4,", false},           // outside 32 bits
        {"1,2,1.5,3,4,", false},                   // a fraction in the type
        {"1,2,-,3,4,", false},                     // a sign alone
        {",,abc,,x,", false},
        {std::string(400, '9') + ",1,1,1,1,", false},  // beyond the double range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        records::ItemRow fast;
        ASSERT_EQ(records::ReadPlainItemLine(c.line, fast), c.plain);
        if (c.plain) {
            ExpectSameBits(fast, RowFieldByField(c.line));
        }
    }
}

TEST(SaveTextLimitsTest, WrittenLinesAreByteForBytePrintfAndReadBackTheSame) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> wide(-1e7, 1e7);
    std::uniform_int_distribution<std::int32_t> anyInt(INT32_MIN, INT32_MAX);
    std::vector<records::ItemRow> rows = {
        {0.0, -0.0, 0, 0, 1e-13},
        {0.5e-12, 1.5e-12, -1, INT32_MAX, -2.5e-13},
        {1e300, -1e300, INT32_MIN, 1, 123456789.123456789},
    };
    for (int n = 0; n < 20000; ++n) {
        // Plain values, and doubles of any bit pattern that are numbers.
        double bits[3];
        for (double& b : bits) {
            const std::uint64_t raw = random();
            std::memcpy(&b, &raw, sizeof b);
            if (std::isnan(b) || std::isinf(b)) {
                b = wide(random);
            }
        }
        rows.push_back({wide(random), n % 2 ? bits[0] : wide(random) / 1e5, anyInt(random),
                        anyInt(random), n % 3 ? bits[1] : wide(random)});
    }
    std::string expected;
    for (const auto& row : rows) {
        std::vector<char> line(1200);
        std::snprintf(line.data(), line.size(), "%.12f,%.12f,%d,%d,%.12f,\n", row.x, row.y,
                      row.type, row.age, row.value);
        expected += line.data();
    }
    // Made whole, and made in uneven parts.
    EXPECT_TRUE(records::FormatItemsText(rows) == expected);
    std::string inParts;
    for (std::size_t from = 0; from < rows.size(); from += 777) {
        records::AppendItemsText(
            inParts, std::span(rows).subspan(from, std::min<std::size_t>(777, rows.size() - from)));
    }
    EXPECT_TRUE(inParts == expected);

    std::istringstream lines(expected);
    std::size_t plain = 0;
    for (std::string line; std::getline(lines, line);) {
        records::ItemRow fast;
        if (records::ReadPlainItemLine(line, fast)) {
            ++plain;
            ExpectSameBits(fast, RowFieldByField(line));
        }
    }
    // Every line of a number short enough for the double range goes the fast way.
    EXPECT_GT(plain, rows.size() * 9 / 10);
}

// A world with a saved soul and a boat that can leave more, and no fault left over afterwards.
class SaveLimitsTest : public ::testing::Test {
protected:
    SaveLimitsTest() { ResetSaves(); }
    ~SaveLimitsTest() override {
        auto& faults = records::InjectedSaveFaults();
        faults.threadStarts = 0;
        faults.textMakings = 0;
        faults.soulsThatFit = -1;
        FinishSaves();
        ClearWorld();
    }

    // Two frames: the soul is queued, then joins and is handed to the writer.
    void LoseABoat() {
        boat_->sinkAt = new CItem(1000.0 * ++lost_, 200.0, 1, 0);
        test::RunSaveFrame();
        test::RunSaveFrame();
        FinishSaves();
    }

    static std::size_t SoulsInTheWorld() {
        return static_cast<std::size_t>(
            std::count_if(g_world.objectList.begin(), g_world.objectList.end(),
                          [](const CObject* o) { return o->category == kCategoryItem; }));
    }

    test::ScopedSaveFolders folders_;
    test::Sinker* boat_ = nullptr;
    int lost_ = 0;
};

TEST_F(SaveLimitsTest, ASaveWithoutMemoryOrThreadIsToldKeepsTheFileAndTheNextSaveRetries) {
    const struct {
        const char* what;
        int threadStarts;
        int textMakings;
        const char* told;
    } cases[] = {
        {"no thread", 1, 0, "could not be saved (no thread to write it"},
        {"no memory", 0, 1, "could not be saved (out of memory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(test::StartSeaWithOneSoul(boat_));
        records::InjectedSaveFaults().threadStarts = c.threadStarts;
        records::InjectedSaveFaults().textMakings = c.textMakings;
        testing::internal::CaptureStderr();
        LoseABoat();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("rowcraft: " + records::ItemsPath() + " " + c.told), std::string::npos)
            << told;
        EXPECT_EQ(ReadWhole(records::ItemsPath()), test::kOneSavedSoul);
        EXPECT_TRUE(test::TemporaryFiles(SaveFolder()).empty());
        EXPECT_EQ(SoulsInTheWorld(), 2u) << "the soul stays in the world";

        LoseABoat();  // the next save finds what it needs
        EXPECT_EQ(CountLines(ReadWhole(records::ItemsPath())), 3u);
        ClearWorld();
        lost_ = 0;
    }
}

TEST_F(SaveLimitsTest, ALoadThatRunsOutOfMemoryStopsAndTheFileIsNeverWritten) {
    std::string saved;
    for (int n = 0; n < 5; ++n) {
        saved += std::to_string(n) + ".000000000000,2.000000000000,0,3,4.000000000000,\n";
    }
    WriteWhole(records::ItemsPath(), saved);
    records::InjectedSaveFaults().soulsThatFit = 3;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadItems());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(records::ItemsPath() +
                        " holds more souls than this game may keep in memory (3 read)"),
              std::string::npos)
        << told;
    UpdateObjects();
    SaveItems();
    FinishSaves();
    EXPECT_EQ(ReadWhole(records::ItemsPath()), saved);
}

// The exit write supersedes a background write: one still being made is cut short, so the exit
// does not wait for it, and it never lands after the exit write.
TEST(SaveWorkerLimitsTest, ADroppedWriteUnderWayGivesUpAndLeavesNoTrace) {
    const test::ScratchFolder dir;
    const std::string old = (dir.path() / "old.txt").string();
    WriteWhole(old, "old\n");
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool dropped = false;
    int partsAfterDrop = 0;
    records::SaveWorker worker;
    worker.Submit(old, [&](std::string_view& part, const std::atomic<bool>& drop) {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return dropped; });
        if (drop) {
            return false;
        }
        ++partsAfterDrop;
        part = partsAfterDrop < 1000 ? "more\n" : "";
        return true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    worker.Drop(old);
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped = true;
        changed.notify_all();
    }
    worker.Finish();
    EXPECT_EQ(partsAfterDrop, 0);
    EXPECT_EQ(ReadWhole(old), "old\n");
    EXPECT_TRUE(test::TemporaryFiles(dir.path()).empty());
}

// A write in parts that fails midway (a file-size limit, the disk full) or whose text finds no
// memory keeps the old file byte for byte and leaves no temporary behind.
TEST(SaveWorkerLimitsTest, AWriteInPartsCutShortKeepsTheOldFile) {
    enum class Cut { FileTooLarge, NoMemory, GivenUp };
    for (const Cut cut : {Cut::FileTooLarge, Cut::NoMemory, Cut::GivenUp}) {
        SCOPED_TRACE(static_cast<int>(cut));
        const test::ScratchFolder dir;
        const std::string old = (dir.path() / "old.txt").string();
        WriteWhole(old, "old\n");
        records::FileOps ops = records::SystemFileOps();
        const records::FileOps system = records::SystemFileOps();
        int writes = 0;
        ops.write = [&](int fd, const void* data, size_t size) -> ssize_t {
            if (cut == Cut::FileTooLarge && ++writes > 2) {
                errno = EFBIG;
                return -1;
            }
            return system.write(fd, data, size);
        };
        records::ScopedFileOps limited(ops);
        int parts = 0;
        const auto nextPart = [&](std::string_view& part) {
            if (++parts > 3 && cut == Cut::NoMemory) {
                throw std::bad_alloc();
            }
            if (parts > 3 && cut == Cut::GivenUp) {
                return false;
            }
            part = parts < 10 ? "part\n" : "";
            return true;
        };
        if (cut == Cut::NoMemory) {
            EXPECT_THROW(records::WriteFileAtomicallyInParts(old, nextPart), std::bad_alloc);
        } else {
            EXPECT_FALSE(records::WriteFileAtomicallyInParts(old, nextPart));
        }
        EXPECT_EQ(ReadWhole(old), "old\n");
        EXPECT_TRUE(test::TemporaryFiles(dir.path()).empty());
    }
}

}  // namespace
