// The two save files: their exact text, what the readers forgive, and the souls saved during
// play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "SaveLines.h"
#include "SeaSupport.h"
#include "TestSupport.h"
#include "base/Folders.h"
#include "base/TextLines.h"
#include "records/AtomicFile.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

namespace fs = std::filesystem;

using test::ReadWhole;
using test::WriteWhole;

// The whole split of a text at any of `delimiters`, as the save files' fields are cut: every
// delimiter cuts, but a trailing run of them adds no field. The model the game's own split is
// checked against.
std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters) {
    if (text.find_first_of(delimiters) == std::string::npos) {
        return {text};
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (text.find_first_not_of(delimiters, start) != std::string::npos) {
        const std::size_t cut = text.find_first_of(delimiters, start);
        if (cut == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    return fields;
}

// The first `count` fields of a save line as the game reads them, padded with empty ones.
std::vector<std::string> SaveLineFields(const std::string& line, char delimiter,
                                        std::size_t count) {
    std::vector<std::string> fields;
    for (std::string_view field :
         SplitFields(line, delimiter, EmptyFields::TrailingDropped, count)) {
        fields.emplace_back(field);
    }
    fields.resize(count);
    return fields;
}

// The game's folders in a scratch folder, with save/, and a clean world afterwards.
class SaveFilesTest : public ::testing::Test {
protected:
    SaveFilesTest() { ResetSaves(); }
    ~SaveFilesTest() override {
        FinishSaves();
        ClearWorld();
        ResetSaves();
    }

    // What UpdateObjects does first: the queued objects join the world list.
    static void MergeArrivals() {
        g_world.objectList.insert(g_world.objectList.end(), g_world.newObjects.begin(),
                                  g_world.newObjects.end());
        g_world.newObjects.clear();
    }

    // What a run's start leaves: the statistics object, the souls of the items file and what
    // reading them said on stderr; then a lost boat's soul is queued.
    struct Started {
        CPLStats* stats;
        std::string said;
    };
    static Started StartAndLoseABoat() {
        ::testing::internal::CaptureStderr();
        auto* stats = new CPLStats();
        AddObject(stats);
        LoadItems();
        const std::string said = ::testing::internal::GetCapturedStderr();
        MergeArrivals();
        LeaveSoul(new CItem(9.0, 9.0, 0, 0));
        return {stats, said};
    }

    // A claim while save/ is missing, so that no lock can be had, with what it says on stderr
    // swallowed; save/ is made again afterwards, to show that nothing is written into it.
    static SaveFolderClaim ClaimWithoutALock(SaveFolderLock& lock) {
        fs::remove_all(SaveFolder());
        ::testing::internal::CaptureStderr();
        const SaveFolderClaim claim = ClaimSaveFolder(lock);
        ::testing::internal::GetCapturedStderr();
        fs::create_directory(SaveFolder());
        return claim;
    }

    test::ScopedSaveFolders folders_;
};

TEST(SplitTextTest, FollowsTheDelimiterRules) {
    using Fields = std::vector<std::string>;
    const struct {
        const char* text;
        const char* delimiters;
        Fields fields;
    } cases[] = {
        {"a=b", "=", {"a", "b"}},
        {"a==b", "=", {"a", "", "b"}},
        {"=b", "=", {"", "b"}},
        {"a=", "=", {"a"}},
        {"a===", "=", {"a"}},
        {"===", "=", {}},
        {"", "=", {""}},
        {"no delimiter", "=", {"no delimiter"}},
        {"1.5,2.5,0,10,1.2,", ",", {"1.5", "2.5", "0", "10", "1.2"}},
        {",,x", ",", {"", "", "x"}},
        {"a,b=c", ",=", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.delimiters), c.fields) << '"' << c.text << '"';
    }
}

// SplitFields stops cutting once it has its fields; what it returns must still be the first
// fields of the whole split, padded, for any line.
TEST(SplitTextTest, SplitFieldsIsTheStartOfTheWholeSplit) {
    std::mt19937 random(11);
    const std::string alphabet = "1,,.5-a";
    for (int round = 0; round < 2000; ++round) {
        std::string line(random() % 16, ' ');
        for (char& c : line) {
            c = alphabet[random() % alphabet.size()];
        }
        for (std::size_t count : {1u, 2u, 5u}) {
            std::vector<std::string> expected = SplitText(line, ",");
            expected.resize(count);
            EXPECT_EQ(SaveLineFields(line, ',', count), expected) << '"' << line << '"';
        }
    }
}

TEST(LenientNumberTest, DoubleReadsTheLongestDecimalPrefixOrZero) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12.0},     {" \t\n3.5", 3.5},
        {"-2.5e2x", -250.0}, {"+.5", 0.5},
        {"5.", 5.0},         {"1e", 1.0},
        {"1.5e+", 1.5},      {"2E-3", 0.002},
        {"7\r", 7.0},        {"1,5", 1.0},
        {"0x1A", 0.0},       {"inf", 0.0},
        {"-infinity", 0.0},  {"nan", 0.0},
        {"", 0.0},           {"abc", 0.0},
        {".", 0.0},          {"-", 0.0},
        {"+-1", 0.0},        {"1e999", 0.0},
        {"-1e308", -1e308},  {"80000.000000000000", 80000.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::ReadLenientDouble(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(LenientNumberTest, IntReadsWholeDigitsAndFailsOutside32Bits) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"3.5", 3},
        {"-42", -42},
        {"+7", 7},
        {" 12 ", 12},
        {"1001", 1001},
        {"0x10", 0},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::ReadLenientInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST_F(SaveFilesTest, StatsFileGivesTheRecordOfItsLastHighscoreLine) {
    const double kUntouched = 7.0;
    const struct {
        const char* text;
        double record;
    } cases[] = {
        {"highscore=5", 5.0},
        {"highscore=12abc", 12.0},
        {"highscore=80000.000000000000\n", 80000.0},
        {" highscore=9\n", kUntouched},
        {"highscore =9\n", kUntouched},
        {"HighScore=9\n", kUntouched},
        {"highscore=1\nhighscore=2\r\n\nhighscore=3", 3.0},
        {"other=5\r\n\r\nhighscore=4.25\r\n", 4.25},
        {"highscore=5=6\n", 5.0},
        {"highscore=\n", 0.0},
        {"highscore=abc\n", 0.0},
        {"", kUntouched},
    };
    for (const auto& c : cases) {
        WriteWhole(records::StatsPath(), c.text);
        CPLStats stats;
        stats.record = kUntouched;
        LoadStats(stats);
        EXPECT_EQ(stats.record, c.record) << '"' << c.text << '"';
    }
    fs::remove(records::StatsPath());
    CPLStats stats;
    stats.record = kUntouched;
    LoadStats(stats);
    EXPECT_EQ(stats.record, kUntouched);
}

TEST_F(SaveFilesTest, StatsFileIsWrittenWithTwelveDecimals) {
    const struct {
        double record;
        const char* text;
    } cases[] = {
        {5.0, "highscore=5.000000000000\n"},
        {80000.0, "highscore=80000.000000000000\n"},
        {0.1, "highscore=0.100000000000\n"},
        {-1.5, "highscore=-1.500000000000\n"},
        {1e20, "highscore=100000000000000000000.000000000000\n"},
        {1.0000000000005, "highscore=1.000000000001\n"},
    };
    for (const auto& c : cases) {
        CPLStats stats;
        stats.record = c.record;
        SaveStats(stats);
        EXPECT_EQ(ReadWhole(records::StatsPath()), c.text);
    }
    // highscore=5 comes back as 5.000000000000 after the next save.
    WriteWhole(records::StatsPath(), "highscore=5");
    CPLStats stats;
    LoadStats(stats);
    SaveStats(stats);
    EXPECT_EQ(ReadWhole(records::StatsPath()), "highscore=5.000000000000\n");
}

// The save files' numbers are made by integer arithmetic for speed; they must be exactly the
// text to_chars makes, "%.12f" in the "C" locale: on halfway cases (rounded to even), on a carry
// into the whole digits, on signs and zeros, and on numbers of every size.
TEST(FixedTwelveTest, IsToCharsTextForEveryKindOfDouble) {
    const auto expected = [](double value) {
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
        return std::string(buffer, result.ptr);
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  5e-13,
                                  1.5e-12,
                                  2.5e-12,
                                  std::ldexp(1.0, -13),
                                  std::ldexp(3.0, -13),
                                  std::ldexp(1.0, -41),
                                  std::ldexp(3.0, -41),
                                  std::ldexp(1.0, -47),
                                  std::ldexp(1.0, -48),
                                  0.9999999999995,
                                  0.99999999999949,
                                  -0.9999999999999999,
                                  4853585.12,
                                  9999999.9999999999,
                                  std::ldexp(1.0, 52) - 0.5,
                                  std::ldexp(1.0, 52),
                                  std::ldexp(1.0, 53) - 1.0,
                                  1e20,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(20261216);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t bits = random();
        values.push_back(std::bit_cast<double>(bits));                    // any double
        values.push_back(static_cast<double>(bits % 500000000) / 100.0);  // a soul's x
        values.push_back(std::ldexp(static_cast<double>(bits >> 11),      // any scale
                                    -static_cast<int>(random() % 110)));
        values.push_back(
            -std::ldexp(static_cast<double>(bits % 100000), -static_cast<int>(random() % 60)));
    }
    int wrong = 0;
    for (const double value : values) {
        if (records::FormatFixed12(value) != expected(value) && ++wrong <= 5) {
            ADD_FAILURE() << std::hexfloat << value << ": " << records::FormatFixed12(value)
                          << " instead of " << expected(value);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SaveFilesTest, StatsWriteWithoutTheFolderIsSkipped) {
    fs::remove(SaveFolder());
    CPLStats stats;
    stats.record = 3.0;
    SaveStats(stats);
    EXPECT_FALSE(fs::exists(SaveFolder()));
}

TEST_F(SaveFilesTest, EveryItemsLineMakesASoulWithItsFiveValues) {
    const struct {
        const char* line;
        double x, y;
        int type, age;
        double value;
    } cases[] = {
        {"4000.5,300,0,125,1.5,", 4000.5, 300.0, 0, 125, 1.5},
        {"4000.5,300,0,125,1.5,\r", 4000.5, 300.0, 0, 125, 1.5},
        {"4000.5,300,0,125,1.5", 4000.5, 300.0, 0, 125, 1.5},
        {"4000.5,300,0,125,1.5,surplus,fields", 4000.5, 300.0, 0, 125, 1.5},
        {"5,6", 5.0, 6.0, 0, 0, 0.0},
        {",,abc,,x,", 0.0, 0.0, 0, 0, 0.0},
        {"1e300,-1e300,-5,2147483647,-0.25,", 1e300, -1e300, -5, 2147483647, -0.25},
        {"1,2,99999999999,3,4,", 1.0, 2.0, 0, 3, 4.0},
    };
    std::string file;
    for (const auto& c : cases) {
        file += std::string(c.line) + "\n\n";
    }
    WriteWhole(records::ItemsPath(), file);
    LoadItems();
    ASSERT_EQ(g_world.newObjects.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        auto* item = dynamic_cast<CItem*>(g_world.newObjects[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->x, cases[i].x);
        EXPECT_EQ(item->y, cases[i].y);
        EXPECT_EQ(item->type, cases[i].type);
        EXPECT_EQ(item->age, cases[i].age);
        EXPECT_EQ(item->value, cases[i].value);
        EXPECT_EQ(item->category, kCategoryItem);
    }
}

TEST_F(SaveFilesTest, MissingItemsFileMakesNoSouls) {
    LoadItems();
    EXPECT_TRUE(g_world.newObjects.empty());
}

// An old soul (type 1000 and up) comes back as an ordinary one after the next exit.
TEST_F(SaveFilesTest, OldSoulIsWrittenBackWithoutTheThousand) {
    WriteWhole(records::ItemsPath(), "4000,300,1001,0,2.5,\r\n");
    LoadItems();
    ASSERT_EQ(g_world.newObjects.size(), 1u);
    auto* item = static_cast<CItem*>(g_world.newObjects[0]);
    EXPECT_EQ(item->type, 1);
    EXPECT_EQ(item->old, 1);
    EXPECT_EQ(item->value, 2.5);
    MergeArrivals();
    SaveItems();
    EXPECT_EQ(ReadWhole(records::ItemsPath()),
              "4000.000000000000,300.000000000000,1,0,2.500000000000,\n");
}

// N saved souls and K lost boats give N + K lines, the earlier ones first and in their order;
// other objects are not written, and a soul still queued at exit comes last.
TEST_F(SaveFilesTest, ExitWriteKeepsEarlierSoulsFirstAndAddsTheNewOnes) {
    const std::string saved =
        "4000.500000000000,300.000000000000,0,125,1.500000000000,\n"
        "19200.000000000000,412.250000000000,1,3600,3.400000000000,\n"
        "-7.000000000000,0.000000000000,0,2147483647,0.000000000000,\n";
    WriteWhole(records::ItemsPath(), saved);
    AddObject(new CObject());  // the statistics object stands first
    LoadItems();
    MergeArrivals();
    AddObject(new CObject());  // a boat
    auto* lostFirst = new CItem(50000.0, 200.0, 1, 10);
    lostFirst->value = 1.25;
    AddObject(lostFirst);
    auto* lostSecond = new CItem(60000.0, 100.0, 0, 0);
    lostSecond->value = 0.5;
    AddObject(lostSecond);
    MergeArrivals();
    auto* lostLast = new CItem(70000.0, 100.0, 0, 0);  // lost in the very last frame
    lostLast->value = 2.0;
    AddObject(lostLast);
    SaveItems();
    EXPECT_EQ(ReadWhole(records::ItemsPath()),
              saved +
                  "50000.000000000000,200.000000000000,1,10,1.250000000000,\n"
                  "60000.000000000000,100.000000000000,0,0,0.500000000000,\n"
                  "70000.000000000000,100.000000000000,0,0,2.000000000000,\n");
}

TEST_F(SaveFilesTest, FailedExitWriteKeepsThePreviousItemsFile) {
    const std::string saved = "1.000000000000,2.000000000000,0,3,4.000000000000,\n";
    WriteWhole(records::ItemsPath(), saved);
    LoadItems();
    MergeArrivals();
    AddObject(new CItem(9.0, 9.0, 0, 0));
    MergeArrivals();
    records::FileOps ops = records::SystemFileOps();
    ops.fsync = [](int) { return -1; };
    records::ScopedFileOps failing(ops);
    SaveItems();
    EXPECT_EQ(ReadWhole(records::ItemsPath()), saved);
    EXPECT_EQ(std::distance(fs::directory_iterator(SaveFolder()), fs::directory_iterator()), 1);
}

// Numbers are written and read the "C" way whatever the user's locale says.
TEST_F(SaveFilesTest, NumbersIgnoreAUserLocaleWithADecimalComma) {
    struct DecimalComma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            break;
        }
    }
    CPLStats stats;
    stats.record = 12345.5;
    SaveStats(stats);
    const std::string written = ReadWhole(records::StatsPath());
    stats.record = 0.0;
    LoadStats(stats);
    const double parsed = records::ReadLenientDouble("1.5");
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);

    EXPECT_EQ(written, "highscore=12345.500000000000\n");
    EXPECT_EQ(stats.record, 12345.5);
    EXPECT_EQ(parsed, 1.5);
}

// A soul that joins the world during play is on disk long before the exit write.
class SoulsDuringPlayTest : public SaveFilesTest {};

TEST_F(SoulsDuringPlayTest, ItemsFileIsRewrittenSoonAfterANewSoulJoins) {
    test::Sinker* boat = nullptr;
    ASSERT_NO_FATAL_FAILURE(test::StartSeaWithOneSoul(boat));
    for (int frame = 1; frame < 5; ++frame) {  // five frames in all, none with a new soul
        test::RunSaveFrame();
    }
    FinishSaves();
    EXPECT_EQ(ReadWhole(records::ItemsPath()), test::kOneSavedSoul)
        << "rewritten without a new soul";

    auto* soul = new CItem(100.0, 200.0, 1, 0);
    boat->sinkAt = soul;
    test::RunSaveFrame();  // the soul is queued
    test::RunSaveFrame();  // it joins the world list and is saved
    // The writer works from a snapshot taken in that frame, not from the live soul.
    const double savedValue = soul->value;
    soul->x = -1.0;
    FinishSaves();
    const std::vector<std::string> lines = test::LinesOfText(ReadWhole(records::ItemsPath()));
    ASSERT_EQ(lines.size(), 2u);
    // Seven frames have aged the earlier soul from 3 to 10.
    EXPECT_EQ(lines[0], "1.000000000000,2.000000000000,0,10,4.000000000000,");
    EXPECT_EQ(lines[1].rfind("100.000000000000,200.000000000000,1,1,", 0), 0u) << lines[1];
    EXPECT_EQ(records::ReadLenientDouble(SplitText(lines[1], ",")[4]), savedValue);
}

TEST_F(SoulsDuringPlayTest, FailedBackgroundWriteKeepsTheFileAndTheExitWriteStillLands) {
    test::Sinker* boat = nullptr;
    ASSERT_NO_FATAL_FAILURE(test::StartSeaWithOneSoul(boat));
    boat->sinkAt = new CItem(100.0, 200.0, 1, 0);
    {
        records::FileOps ops = records::SystemFileOps();
        ops.rename = [](const char*, const char*) { return -1; };
        records::ScopedFileOps failing(ops);
        test::RunSaveFrame();
        test::RunSaveFrame();
        FinishSaves();
    }
    EXPECT_EQ(ReadWhole(records::ItemsPath()), test::kOneSavedSoul);
    EXPECT_EQ(std::distance(fs::directory_iterator(SaveFolder()), fs::directory_iterator()), 1);
    SaveItems();
    FinishSaves();
    EXPECT_EQ(test::LinesOfText(ReadWhole(records::ItemsPath())).size(), 2u);
}

// ---- Files that cannot be read, odd line ends, a quit while loading, the folder lock

// The exit write makes each part on a thread of its own while the one before is written: the
// file holds every part once, in order, whatever their sizes; a part that gives up or throws,
// or a write that fails, leaves the old file byte for byte and no temporary beside it.
TEST(MadeAheadWriteTest, KeepsTheBytesAndTheirOrderAndFailsWhole) {
    // Part n is n lines of its number, some parts large, some a single byte.
    const auto partText = [](int n) {
        return n % 7 == 3 ? std::string(1, static_cast<char>('a' + n % 26))
                          : std::string(static_cast<std::size_t>(n % 5) * 70000 + 1, '0' + n % 10);
    };
    constexpr int kParts = 60;
    enum class Stage { None, GivesUp, Throws, WriteFails };
    for (const Stage stage : {Stage::None, Stage::GivesUp, Stage::Throws, Stage::WriteFails}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const test::ScopedSaveFolders folders;
        const std::string old = "1,2,3,4,5,\n";
        WriteWhole(records::ItemsPath(), old);
        int made = 0;
        const records::FillPart fill = [&](std::string& text) {
            EXPECT_TRUE(text.empty());
            if (made == kParts) {
                return true;  // the end
            }
            ++made;
            if (made == kParts / 2 && stage == Stage::GivesUp) {
                return false;
            }
            if (made == kParts / 2 && stage == Stage::Throws) {
                throw std::bad_alloc();
            }
            text = partText(made);
            return true;
        };
        records::FileOps ops = records::SystemFileOps();
        int writes = 0;
        if (stage == Stage::WriteFails) {
            const records::FileOps system = records::SystemFileOps();
            ops.write = [&writes, system](int fd, const void* data, size_t size) -> ssize_t {
                return ++writes == 10 ? (errno = ENOSPC, -1) : system.write(fd, data, size);
            };
        }
        const records::ScopedFileOps journal(ops);
        if (stage == Stage::Throws) {
            EXPECT_THROW(records::WriteFileAtomicallyMadeAhead(records::ItemsPath(), fill),
                         std::bad_alloc);
        } else {
            EXPECT_EQ(records::WriteFileAtomicallyMadeAhead(records::ItemsPath(), fill),
                      stage == Stage::None);
        }
        std::string expected;
        for (int n = 1; n <= kParts; ++n) {
            expected += partText(n);
        }
        EXPECT_EQ(ReadWhole(records::ItemsPath()) == expected, stage == Stage::None);
        if (stage != Stage::None) {
            EXPECT_EQ(ReadWhole(records::ItemsPath()), old);
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(SaveFolder())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"items.dat"});
    }
}

TEST(ReadTextLinesTest, EndsLinesAtLfCrLfAndLoneCrAndSkipsAByteOrderMark) {
    using Lines = std::vector<std::string>;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string longLine(64 * 1024 - 1, 'x');  // its CR ends the first block read
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"lf", "a\nb\n", {"a", "b"}},
        {"cr lf", "a\r\nb\r\n", {"a", "b"}},
        {"lone cr", "a\rb\rc", {"a", "b", "c"}},
        {"mixed", "a\r\r\nb\n\rc\n", {"a", "b", "c"}},
        {"mark", bom + "a\r\nb", {"a", "b"}},
        {"mark only", bom, {}},
        {"mark then line end", bom + "\na", {"a"}},
        {"part of a mark is text", bom.substr(0, 2) + "a\n", {bom.substr(0, 2) + "a"}},
        {"mark not at the start", "a\n" + bom + "b", {"a", bom + "b"}},
        {"two marks", bom + bom + "a", {bom + "a"}},
        {"nul kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"cr lf across blocks", longLine + "\r\nb", {longLine, "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScratchFolder dir;
        const std::string file = (dir.path() / "file.txt").string();
        WriteWhole(file, c.bytes);
        EXPECT_EQ(test::SaveFileLines(file), c.lines);
    }
}

TEST_F(SaveFilesTest, HandEditedFilesFromOtherSystemsKeepEverySoulAndTheRecord) {
    const char* const souls[] = {"4000.5,300,0,125,1.5,", "19200,412.25,1,3600,3.4,",
                                 "-12,590,0,7,1,"};
    for (const std::string ending : {"\r\n", "\r", "\n"}) {
        for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
            SCOPED_TRACE((mark.empty() ? "no mark, " : "mark, ") + std::to_string(ending.size()));
            ClearWorld();
            std::string text = mark;
            for (const char* soul : souls) {
                text += soul + ending;
            }
            WriteWhole(records::ItemsPath(), text);
            WriteWhole(records::StatsPath(), mark + "highscore=80000" + ending);
            LoadItems();
            ASSERT_EQ(g_world.newObjects.size(), 3u);
            EXPECT_EQ(g_world.newObjects[0]->x, 4000.5);
            EXPECT_EQ(g_world.newObjects[2]->y, 590.0);
            CPLStats stats;
            EXPECT_EQ(stats.record, 80000.0);
            // Written back in the one format the game writes.
            MergeArrivals();
            SaveItems();
            SaveStats(stats);
            EXPECT_EQ(ReadWhole(records::ItemsPath()),
                      "4000.500000000000,300.000000000000,0,125,1.500000000000,\n"
                      "19200.000000000000,412.250000000000,1,3600,3.400000000000,\n"
                      "-12.000000000000,590.000000000000,0,7,1.000000000000,\n");
            EXPECT_EQ(ReadWhole(records::StatsPath()), "highscore=80000.000000000000\n");
        }
    }
}

// Something that exists in a save file's place but cannot be read is never written over, and
// stderr says why; a missing file is a fresh start.
TEST_F(SaveFilesTest, ASaveFileThatCannotBeReadIsNeverWrittenInThatRun) {
    enum class Kind { Missing, Folder, Pipe, LinksGoingRound, NoPermission };
    const struct {
        const char* name;
        Kind kind;
        const char* said;  // nullptr: nothing
    } cases[] = {
        {"missing", Kind::Missing, nullptr},
        {"folder", Kind::Folder, "cannot be read (it is a folder, not a file); this run will not"},
        {"pipe", Kind::Pipe, "cannot be read (it is a pipe, not a file)"},
        {"links going round", Kind::LinksGoingRound,
         "cannot be read (Too many levels of symbolic links)"},
        {"no permission", Kind::NoPermission, "cannot be read (Permission denied)"},
    };
    for (const std::string& file : {records::ItemsPath(), records::StatsPath()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(file + ", " + c.name);
            if (c.kind == Kind::NoPermission && geteuid() == 0) {
                continue;  // root reads anything; BadInputTest runs this case as another user
            }
            ClearWorld();
            test::MakeSaveFolderAfresh();
            switch (c.kind) {
                case Kind::Missing:
                    break;
                case Kind::Folder:
                    fs::create_directory(file);
                    break;
                case Kind::Pipe:
                    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
                    break;
                case Kind::LinksGoingRound:
                    fs::create_symlink(fs::path(file).filename(), file);
                    break;
                case Kind::NoPermission:
                    WriteWhole(file, "1,2,0,3,4,\nhighscore=5\n");
                    fs::permissions(file, fs::perms::none);
                    break;
            }
            const auto kindBefore = fs::symlink_status(file).type();
            // A lost boat's soul, the record beaten, and the exit.
            const auto [stats, said] = StartAndLoseABoat();
            UpdateSaves();
            MergeArrivals();
            UpdateSaves();
            stats->record = 1e6;
            SaveStats(*stats);
            SaveItems();
            FinishSaves();

            if (c.said == nullptr) {
                EXPECT_EQ(said, "");
                EXPECT_TRUE(fs::is_regular_file(file)) << "a fresh file is made";
                continue;
            }
            EXPECT_NE(said.find("rowcraft: " + file + " " + c.said), std::string::npos) << said;
            EXPECT_EQ(fs::symlink_status(file).type(), kindBefore);
            if (c.kind == Kind::NoPermission) {
                fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
                EXPECT_EQ(ReadWhole(file), "1,2,0,3,4,\nhighscore=5\n");
            }
            EXPECT_TRUE(fs::is_regular_file(file == records::ItemsPath() ? records::StatsPath()
                                                                         : records::ItemsPath()))
                << "the other file is saved as usual";
        }
    }
}

// A quit while a long items file loads stops the reading; the souls read so far play on, but the
// file is not written in that run. The next full load may write again.
TEST_F(SaveFilesTest, AQuitWhileTheSoulsLoadLeavesTheItemsFileAsItIs) {
    std::string saved;
    for (int n = 0; n < 20000; ++n) {
        saved += std::to_string(1000 + n) + ".000000000000,300.000000000000,0,1,1.000000000000,\n";
    }
    WriteWhole(records::ItemsPath(), saved);
    int asked = 0;
    LoadItems([&asked] { return ++asked < 3; });
    EXPECT_EQ(asked, 3);
    EXPECT_GT(g_world.newObjects.size(), 0u);
    EXPECT_LT(g_world.newObjects.size(), 20000u);
    MergeArrivals();
    LeaveSoul(new CItem(9.0, 9.0, 0, 0));
    UpdateSaves();
    MergeArrivals();
    UpdateSaves();
    SaveItems();
    FinishSaves();
    EXPECT_TRUE(ReadWhole(records::ItemsPath()) == saved) << "the items file was written over";

    ClearWorld();
    LoadItems([] { return true; });
    EXPECT_EQ(g_world.newObjects.size(), 20000u);
    MergeArrivals();
    SaveItems();
    EXPECT_EQ(ReadWhole(records::ItemsPath()), saved);
}

TEST_F(SaveFilesTest, TheSaveFolderIsHeldByOneGameAtATime) {
    WriteWhole(SavePath("items.dat.tmp-77-0"), "left by a killed write");
    SaveFolderLock first;
    ASSERT_EQ(ClaimSaveFolder(first), SaveFolderClaim::Claimed);
    EXPECT_FALSE(fs::exists(SavePath("items.dat.tmp-77-0")));

    WriteWhole(SavePath("items.dat.tmp-78-0"), "being written by the first");
    SaveFolderLock second;
    EXPECT_EQ(ClaimSaveFolder(second), SaveFolderClaim::InUse);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(fs::exists(SavePath("items.dat.tmp-78-0"))) << "not the second one's to remove";

    first.Release();
    EXPECT_EQ(ClaimSaveFolder(second), SaveFolderClaim::Claimed);
    EXPECT_FALSE(fs::exists(SavePath("items.dat.tmp-78-0")));
    second.Release();

    fs::remove_all(SaveFolder());
    SaveFolderLock none;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ClaimSaveFolder(none), SaveFolderClaim::Unlocked);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "rowcraft: " + SaveFolder() +
                  " cannot be locked (No such file or directory); this run will "
                  "not write its save files"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(SaveFolder()));
}

// Whatever lies at save/lock, the folder's own lock keeps a second game out; an older copy that
// holds save/lock keeps a newer one out too. Without any lock the run writes nothing.
TEST_F(SaveFilesTest, NothingInTheFolderSwitchesTheLockOff) {
    enum class Lock { LinkElsewhere, LinkToNothing, LinkGoingRound, Folder, Pipe };
    const struct {
        const char* name;
        Lock lock;
    } cases[] = {
        {"a link to a file elsewhere", Lock::LinkElsewhere},
        {"a link to nothing", Lock::LinkToNothing},
        {"links going round", Lock::LinkGoingRound},
        {"a folder", Lock::Folder},
        {"a pipe", Lock::Pipe},
    };
    // Beside the save folder, in the scratch folder.
    const fs::path elsewhere = folders_.path() / "elsewhere";
    const fs::path linked = folders_.path() / "linked";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MakeSaveFolderAfresh();
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        switch (c.lock) {
            case Lock::LinkElsewhere:
                WriteWhole(elsewhere / "lock", "someone else's");
                fs::create_symlink("../elsewhere/lock", SavePath("lock"));
                break;
            case Lock::LinkToNothing:
                fs::create_symlink("../elsewhere/none", SavePath("lock"));
                break;
            case Lock::LinkGoingRound:
                fs::create_symlink("lock", SavePath("lock"));
                break;
            case Lock::Folder:
                fs::create_directory(SavePath("lock"));
                break;
            case Lock::Pipe:
                ASSERT_EQ(mkfifo(records::LockPath().c_str(), 0644), 0);
                break;
        }
        SaveFolderLock first;
        ASSERT_EQ(ClaimSaveFolder(first), SaveFolderClaim::Claimed);
        SaveFolderLock second;
        EXPECT_EQ(ClaimSaveFolder(second), SaveFolderClaim::InUse);
        // Another path to the same folder meets the same lock.
        fs::create_directory_symlink("save", linked);
        kit::FileLock throughALink;
        std::string reason;
        EXPECT_EQ(throughALink.TryTakeFolder(linked.string(), &reason),
                  kit::FileLock::Outcome::HeldElsewhere);
        fs::remove(linked);
        EXPECT_FALSE(fs::exists(elsewhere / "none"));
        if (c.lock == Lock::LinkElsewhere) {
            EXPECT_EQ(ReadWhole(elsewhere / "lock"), "someone else's");
        }
    }

    // An older copy locks only save/lock.
    test::MakeSaveFolderAfresh();
    kit::FileLock older;
    std::string reason;
    ASSERT_EQ(older.TryTake(records::LockPath(), &reason), kit::FileLock::Outcome::Taken);
    SaveFolderLock newer;
    EXPECT_EQ(ClaimSaveFolder(newer), SaveFolderClaim::InUse);
    EXPECT_FALSE(newer.Held());
    older.Release();

    // Unlocked: nothing is written, and the corner line says so until the next claim.
    SaveFolderLock none;
    ASSERT_EQ(ClaimWithoutALock(none), SaveFolderClaim::Unlocked);
    CPLStats stats;
    stats.record = 5.0;
    SaveStats(stats);
    AddObject(new CItem(9.0, 9.0, 0, 0));
    SaveItems();
    EXPECT_TRUE(fs::is_empty(SaveFolder()));
    EXPECT_EQ(UnsavedText(), "The souls and the record are not being saved");
    ASSERT_EQ(ClaimSaveFolder(none), SaveFolderClaim::Claimed);
    EXPECT_EQ(UnsavedText(), "");
}

// A replaced save file keeps the player's permission bits; one the player made read-only is held
// back like an unreadable one, said on stderr and in the corner line.
TEST_F(SaveFilesTest, ModesAreKeptAndAReadOnlyFileIsHeldBack) {
    const struct {
        std::string file;
        fs::perms mode;
        bool heldBack;
    } cases[] = {
        {records::ItemsPath(), fs::perms(0600), false},
        {records::StatsPath(), fs::perms(0600), false},
        {records::ItemsPath(), fs::perms(0640), false},
        {records::StatsPath(), fs::perms(0604), false},
        {records::ItemsPath(), fs::perms(0444), true},
        {records::StatsPath(), fs::perms(0444), true},
        {records::StatsPath(), fs::perms(0400), true},
    };
    const std::string old = "1,2,0,3,4,\nhighscore=5\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(int(c.mode)));
        ClearWorld();
        ResetSaves();
        test::MakeSaveFolderAfresh();
        WriteWhole(c.file, old);
        fs::permissions(c.file, c.mode);
        const auto [stats, said] = StartAndLoseABoat();
        stats->record = 1e6;
        SaveStats(*stats);
        SaveItems();

        EXPECT_EQ(fs::status(c.file).permissions(), c.mode);
        EXPECT_EQ(ReadWhole(c.file) == old, c.heldBack);
        const bool items = c.file == records::ItemsPath();
        if (c.heldBack) {
            EXPECT_NE(said.find("rowcraft: " + c.file +
                                " may not be written (it is read-only); this run will not write"),
                      std::string::npos)
                << said;
            EXPECT_EQ(UnsavedText(),
                      items ? "The souls are not being saved" : "The record is not being saved");
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(UnsavedText(), "");
        }
    }
}

// A failed write is said on stderr once for each kind of failure and shows the corner line until
// a write of that file lands again; the background write of the souls counts as well.
TEST_F(SaveFilesTest, FailedSavesAreSaidOnceAndShownUntilOneLands) {
    const auto failWith = [](int error) {
        records::FileOps ops = records::SystemFileOps();
        ops.write = [error](int, const void*, size_t) -> ssize_t { return errno = error, -1; };
        return ops;
    };
    auto* stats = new CPLStats();
    AddObject(stats);
    stats->record = 5.0;
    std::string said;
    {
        records::ScopedFileOps full(failWith(ENOSPC));
        ::testing::internal::CaptureStderr();
        SaveStats(*stats);
        SaveStats(*stats);
        said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(UnsavedText(), "The record is not being saved");

        // A soul saved in the background while the disk is full.
        LeaveSoul(new CItem(9.0, 9.0, 0, 0));
        ::testing::internal::CaptureStderr();
        UpdateSaves();
        MergeArrivals();
        UpdateSaves();
        FinishSaves();
        said += ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(UnsavedText(), "The souls and the record are not being saved");
    }
    {
        records::ScopedFileOps failing(failWith(EIO));
        ::testing::internal::CaptureStderr();
        SaveStats(*stats);
        said += ::testing::internal::GetCapturedStderr();
    }
    const std::string statsFile = records::StatsPath();
    const std::string itemsFile = records::ItemsPath();
    const std::string full = "rowcraft: " + statsFile +
                             " could not be saved (No space left on device); the record of "
                             "this run is not being saved\n";
    EXPECT_EQ(said, full + "rowcraft: " + itemsFile +
                        " could not be saved (No space left on device); "
                        "the souls of this run are not being saved\n"
                        "rowcraft: " +
                        statsFile +
                        " could not be saved (Input/output error); the "
                        "record of this run is not being saved\n");
    EXPECT_FALSE(fs::exists(records::StatsPath()));

    SaveStats(*stats);
    EXPECT_EQ(ReadWhole(records::StatsPath()), "highscore=5.000000000000\n");
    EXPECT_EQ(UnsavedText(), "The souls are not being saved");
    SaveItems();
    EXPECT_EQ(UnsavedText(), "");
}

// A reset forgets all a run remembered: a folder not ours, a failed write and that it was said,
// a soul on its way; the next run says a failure that comes again.
TEST_F(SaveFilesTest, ResetForgetsWhatTheRunRemembered) {
    auto* stats = new CPLStats();
    AddObject(stats);
    const auto failStats = [stats] {
        records::FileOps ops = records::SystemFileOps();
        ops.write = [](int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; };
        records::ScopedFileOps full(ops);
        ::testing::internal::CaptureStderr();
        SaveStats(*stats);
        return ::testing::internal::GetCapturedStderr();
    };
    const std::string said = failStats();
    ASSERT_NE(said, "");
    EXPECT_EQ(failStats(), "") << "said once in a run";
    SaveFolderLock none;
    ASSERT_EQ(ClaimWithoutALock(none), SaveFolderClaim::Unlocked);
    LeaveSoul(new CItem(9.0, 9.0, 0, 0));
    UpdateSaves();  // the soul joins in the next pass, whose UpdateSaves would write it
    EXPECT_EQ(UnsavedText(), "The souls and the record are not being saved");

    ResetSaves();
    EXPECT_EQ(UnsavedText(), "");
    MergeArrivals();
    UpdateSaves();
    FinishSaves();
    EXPECT_FALSE(fs::exists(records::ItemsPath())) << "a soul of the run before was still joining";
    EXPECT_EQ(failStats(), said);
}

// Leftovers of a killed write beside a save file's link target in another folder go at the
// claim, but only that file's own temporaries.
TEST_F(SaveFilesTest, TheClaimClearsLeftoversBesideALinksTarget) {
    const fs::path kept = folders_.path() / "kept";
    fs::create_directory(kept);
    fs::create_symlink("../kept/souls.dat", records::ItemsPath());
    for (const char* name : {"souls.dat.tmp-99-0", "souls.dat.tmp-1-17", "other.dat.tmp-1-2",
                             "souls.dat.tmp-mine", "souls.dat"}) {
        WriteWhole(kept / name, "x");
    }
    SaveFolderLock lock;
    ASSERT_EQ(ClaimSaveFolder(lock), SaveFolderClaim::Claimed);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(kept)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"other.dat.tmp-1-2", "souls.dat", "souls.dat.tmp-mine"}));
}

}  // namespace
