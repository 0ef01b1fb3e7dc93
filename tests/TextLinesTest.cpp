// The one line reader: line ends by the rules, the byte-order mark, the caps, blocks read from a
// file, the byte-counted blocks of the replays; the fields of a line; and the music list read
// through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FifoSupport.h"
#include "GameFolders.h"
#include "TestSupport.h"
#include "audio/Music.h"
#include "base/TextLines.h"
#include "kit/Files.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// One block of a file read, as the reader reads it.
constexpr std::size_t kBlock = 64 * 1024;

// Drains the reader by calling Next until it says no, so a report asked for afterwards covers the
// whole read. Each view is copied into a string before the next call, so the result does not
// depend on how long the reader keeps a line's bytes.
Lines AllLines(TextLines& lines) {
    Lines all;
    for (std::string_view line; lines.Next(&line);) {
        all.emplace_back(line);
    }
    return all;
}

// The defaults keep a byte-order mark and empty lines as text, and a cap of 0 leaves long lines in
// one piece. The largest file size and keepGoing stay as LineRules sets them; the tests that need
// those set them on the rules themselves.
LineRules Rules(LineEnds ends, bool mark = false, bool skipEmpty = false, std::size_t cap = 0) {
    LineRules rules;
    rules.ends = ends;
    rules.skipByteOrderMark = mark;
    rules.skipEmptyLines = skipEmpty;
    rules.longestLine = cap;
    return rules;
}

// Gives each test its own scratch folder. Write puts its bytes under one fixed name, so a second
// call in the same test replaces the first file: a reader must be finished with it before the next
// row is written.
class TextLinesTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = (folder_.path() / "text").string();
        test::WriteWhole(path, bytes);
        return path;
    }

    test::ScopedGameFolders folder_;
};

// Every row is read from memory and from a file: the two must cut the same lines.
TEST_F(TextLinesTest, CutsLinesByTheRulesFromMemoryAndFromAFile) {
    const std::string mark = "\xEF\xBB\xBF";
    // 65535 bytes of text put the CR at offset 65535, the last byte of the first block, and the LF
    // at 65536, the first byte of the second. A reader that judged the CR without looking into the
    // next block would see two line ends.
    const std::string acrossBlock(kBlock - 1, 'x');  // its line end straddles the first block
    // 196625 bytes. Under the cap of kBlock + 100, which is 65636, it comes out as two full pieces
    // and a last one of 196625 - 131272 = 65353 bytes, so no cut falls on a block border.
    const std::string longLine(3 * kBlock + 17, 'y');
    // Line ends at every place within a machine word, of every kind.
    std::string everyPlace;
    Lines everyPlaceLines;
    // Lengths 0 to 19 take LF, CR and CR LF in turn. The line after a bare CR has a length of 2,
    // 5, 8 and so on, so it starts with a 'z'; an empty line ended by LF there would merge with
    // the CR into a single CR LF.
    for (std::size_t length = 0; length < 20; ++length) {
        everyPlaceLines.push_back(std::string(length, 'z'));
        everyPlace += everyPlaceLines.back() + (length % 3 == 0   ? "\n"
                                                : length % 3 == 1 ? "\r"
                                                                  : "\r\n");
    }
    // A final line end closes its line and opens no other: "\r\n" gives one empty line, and empty
    // text gives none. With a cap, a piece that is exactly full still takes the line end behind
    // it, so "abcd\r\nk" at cap 4 gives "abcd" and "k" with no empty line between.
    const struct {
        const char* name;
        LineRules rules;
        // A std::string rather than a C string, since one row holds a NUL; that row passes its
        // length, 4, because the literal would otherwise be cut at the NUL.
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"any: every kind of line end", Rules(LineEnds::Any), "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"any: line ends at every place in a word", Rules(LineEnds::Any), everyPlace,
         everyPlaceLines},
        {"any: CR CR LF is an empty line", Rules(LineEnds::Any), "a\r\r\nb", {"a", "", "b"}},
        {"any: empty lines skipped",
         Rules(LineEnds::Any, false, true),
         "\n\na\r\r\n\rb\n",
         {"a", "b"}},
        {"crlf: bare LF and CR stay", Rules(LineEnds::CrLf), "a\nb\rc\r\nd", {"a\nb\rc", "d"}},
        {"crlf: CR at the very end stays", Rules(LineEnds::CrLf), "a\r", {"a\r"}},
        {"lf: CR stays", Rules(LineEnds::Lf), "a\r\nb\rc\n", {"a\r", "b\rc"}},
        {"lf: empty lines kept", Rules(LineEnds::Lf), "\n\na\n", {"", "", "a"}},
        {"empty text", Rules(LineEnds::Any), "", {}},
        {"no final line end", Rules(LineEnds::Lf), "a\nb", {"a", "b"}},
        {"only a line end", Rules(LineEnds::CrLf), "\r\n", {""}},
        {"mark skipped", Rules(LineEnds::Any, true), mark + "a\nb", {"a", "b"}},
        {"mark kept when not asked", Rules(LineEnds::Any), mark + "a", {mark + "a"}},
        {"mark only", Rules(LineEnds::Any, true), mark, {}},
        {"half a mark is text", Rules(LineEnds::Any, true), mark.substr(0, 2), {mark.substr(0, 2)}},
        {"second mark is text", Rules(LineEnds::Any, true), mark + mark, {mark}},
        {"cap: pieces",
         Rules(LineEnds::CrLf, false, false, 4),
         "abcdefghij\r\nk",
         {"abcd", "efgh", "ij", "k"}},
        {"cap: a full piece keeps its line end",
         Rules(LineEnds::CrLf, false, false, 4),
         "abcd\r\nk",
         {"abcd", "k"}},
        {"cap: any line end",
         Rules(LineEnds::Any, false, false, 2),
         "abcd\r\ne",
         {"ab", "cd", "e"}},
        {"cap: no final line end",
         Rules(LineEnds::Lf, false, false, 3),
         "abcdefg",
         {"abc", "def", "g"}},
        {"CR LF across a block border",
         Rules(LineEnds::Any),
         acrossBlock + "\r\nb",
         {acrossBlock, "b"}},
        {"CR LF only, across a block border",
         Rules(LineEnds::CrLf),
         acrossBlock + "\r\nb",
         {acrossBlock, "b"}},
        {"a line of several blocks",
         Rules(LineEnds::Lf),
         "a\n" + longLine + "\nb",
         {"a", longLine, "b"}},
        {"a capped line of several blocks",
         Rules(LineEnds::Lf, false, false, kBlock + 100),
         longLine,
         {longLine.substr(0, kBlock + 100), longLine.substr(kBlock + 100, kBlock + 100),
          longLine.substr(2 * kBlock + 200)}},
        {"a NUL is text", Rules(LineEnds::Lf), std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLines inMemory(c.bytes, c.rules);
        EXPECT_EQ(AllLines(inMemory), c.lines);
        TextLines fromFile = TextLines::OfFile(Write(c.bytes), c.rules);
        EXPECT_EQ(AllLines(fromFile), c.lines);
        // Asked after the lines have been drained. An empty file and one holding just a mark give
        // no lines, yet they count as read, so no lines alone does not mean failure.
        EXPECT_EQ(fromFile.report().outcome, TextReadOutcome::Read);
    }
}

// Asked between blocks, never before the first: a no hands out the whole lines read so far
// and nothing of the line under way.
TEST_F(TextLinesTest, KeepGoingIsAskedBetweenBlocksAndStopsTheReading) {
    // The line end sits at offset 65526, which leaves room for 9 of the 34 b's in the first block.
    // The other 25, the line "c" and two line ends make a second block of 28 bytes, so a no after
    // the first block must hold back the half-read b's.
    const std::string firstLine(kBlock - 10, 'a');
    const std::string bytes = firstLine + "\nbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\nc\n";
    const struct {
        const char* name;
        int yeses;  // answers before the first no
        Lines lines;
        TextReadOutcome outcome;
        // Counts the no as well. Reading to the end takes two questions, the second coming after
        // the short last block. A no at that point loses no line, as they all have their line
        // ends, but the outcome is still Stopped.
        int asked;
    } cases[] = {
        {"stopped at once", 0, {firstLine}, TextReadOutcome::Stopped, 1},
        {"stopped after the second block",
         1,
         {firstLine, std::string(34, 'b'), "c"},
         TextReadOutcome::Stopped,
         2},
        {"read to the end", 2, {firstLine, std::string(34, 'b'), "c"}, TextReadOutcome::Read, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        LineRules rules = Rules(LineEnds::Lf);
        // Says yes to the first `yeses` calls and counts every call: with yeses at 1, call one
        // compares 0 < 1 and call two 1 < 1, leaving asked at 2. The counter is captured by
        // reference and declared before the reader, so it outlives it.
        rules.keepGoing = [&asked, &c] { return asked++ < c.yeses; };
        TextLines lines = TextLines::OfFile(Write(bytes), rules);
        EXPECT_EQ(AllLines(lines), c.lines);
        EXPECT_EQ(lines.report().outcome, c.outcome);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(TextLinesTest, RefusesWhatIsNoFileAndWhatIsTooLarge) {
    fs::create_directory(folder_.path() / "folder");
    const std::string small = Write("abcdef\n");
    const struct {
        const char* name;
        std::string path;
        // The limit is inclusive: the small file has 7 bytes with its line end, so 7 lets it
        // through and 6 refuses it.
        std::size_t largest;
        TextReadOutcome outcome;
        const char* reason;
    } cases[] = {
        {"missing", (folder_.path() / "missing").string(), 100, TextReadOutcome::Missing,
         "No such file or directory"},
        {"folder", (folder_.path() / "folder").string(), 100, TextReadOutcome::NotAFile,
         "it is a folder, not a file"},
        {"device", "/dev/zero", 100, TextReadOutcome::NotAFile, "it is a device, not a file"},
        {"one byte over", small, 6, TextReadOutcome::TooLarge, "7 bytes"},
        {"just fits", small, 7, TextReadOutcome::Read, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineRules rules;
        rules.largestFile = c.largest;
        TextLines lines = TextLines::OfFile(c.path, rules);
        const Lines all = AllLines(lines);
        // Ties the two together both ways: a refused path hands out no line, not even the part of
        // a too large file that would fit, and a file that was read hands out at least one.
        EXPECT_EQ(all.empty(), c.outcome != TextReadOutcome::Read);
        EXPECT_EQ(lines.report().outcome, c.outcome);
        EXPECT_EQ(lines.report().reason, c.reason);
    }
}

// The replays' save files: bytes counted in the line before, taken whole, then a line end.
TEST_F(TextLinesTest, BlocksBetweenLinesAreTakenWholeAndCounted) {
    // The 5 bytes after the first line are "a\nb\rc", followed by the LF that ends the block. Four
    // bytes would end just before the 'c', and none would end before the 'a', so neither count has
    // a line end behind it and both are refused.
    const std::string text = "file 5\na\nb\rc\nnext\n";
    const struct {
        const char* name;
        std::size_t size;
        bool taken;
        std::string block;
        std::string after;
        std::size_t lineNumber;
    } cases[] = {
        {"exact", 5, true, "a\nb\rc", "next", 4},
        {"no line end after", 4, false, "", "a", 2},
        {"past the end", 1000, false, "", "a", 2},
        {"empty block needs its line end", 0, false, "", "a", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fromFile : {false, true}) {
            TextLines lines = fromFile ? TextLines::OfFile(Write(text), Rules(LineEnds::Lf))
                                       : TextLines(text, Rules(LineEnds::Lf));
            std::string_view line;
            ASSERT_TRUE(lines.Next(&line));
            // A marker that shows a refused take leaves the caller's string alone rather than
            // clearing it or filling it in part.
            std::string block = "untouched";
            EXPECT_EQ(lines.TakeBytes(c.size, &block), c.taken);
            EXPECT_EQ(block, c.taken ? c.block : "untouched");
            // A refused take must not use up any bytes either: the next line is then "a", the
            // first one of the block that was not taken.
            ASSERT_TRUE(lines.Next(&line));
            EXPECT_EQ(line, c.after);
            EXPECT_EQ(lines.number(), c.lineNumber);
        }
    }
}

// Kept gives one field more than there are delimiters, so an empty line has one empty field.
// TrailingDropped removes empty fields from the end, down to none for ",,,", yet leaves the single
// empty field of an empty line. Dropped removes them wherever they stand.
TEST(SplitFieldsTest, EmptyFieldsCountAsAsked) {
    using Fields = std::vector<std::string_view>;
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    const struct {
        const char* line;
        EmptyFields empties;
        // Counts the fields handed out, and what follows is left off instead of being joined to
        // the last one: "a,b,c,d" at 2 gives "a" and "b". Dropped empties do not use it up, so
        // ",a,,b,c" at 2 still reaches "b".
        std::size_t limit;
        Fields fields;
    } cases[] = {
        {"a,,b,", EmptyFields::Kept, kAll, {"a", "", "b", ""}},
        {"", EmptyFields::Kept, kAll, {""}},
        {",", EmptyFields::Kept, kAll, {"", ""}},
        {"a,,b,,", EmptyFields::TrailingDropped, kAll, {"a", "", "b"}},
        {",,,", EmptyFields::TrailingDropped, kAll, {}},
        {"", EmptyFields::TrailingDropped, kAll, {""}},
        {",x", EmptyFields::TrailingDropped, kAll, {"", "x"}},
        {",,a,,b,,", EmptyFields::Dropped, kAll, {"a", "b"}},
        {"", EmptyFields::Dropped, kAll, {}},
        {",,", EmptyFields::Dropped, kAll, {}},
        {"a,b,c,d", EmptyFields::Kept, 2, {"a", "b"}},
        {"a,,b,c", EmptyFields::TrailingDropped, 3, {"a", "", "b"}},
        {",a,,b,c", EmptyFields::Dropped, 2, {"a", "b"}},
        {"one", EmptyFields::Dropped, kAll, {"one"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitFields(c.line, ',', c.empties, c.limit), c.fields)
            << '"' << c.line << "\" " << static_cast<int>(c.empties) << ' ' << c.limit;
    }
}

// ---- The music list, read through the reader by its own rules.

class MusicListLinesTest : public TextLinesTest {};

// Pieces are at most 255 bytes, so 300 bytes come out as 255 and 45. The line end does not count:
// after 254 bytes, a CR LF ends the line although its CR is the 255th byte. A CR followed by other
// text is content, fills the piece, and leaves the rest to the next one.
TEST_F(MusicListLinesTest, EndsLinesAtCrLfOnlyAndSplitsLongLines) {
    const std::string x255(255, 'x');
    const struct {
        const char* name;
        // The row with a NUL gives its length, 10, to keep the bytes behind it. The list drops the
        // rest of that line but goes on with the next, unlike TextLines itself, which keeps a NUL
        // as text.
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF lines", "2\tsong\r\n3\tother\r\n", {"2\tsong", "3\tother"}},
        {"last line without an end", "a\r\nb", {"a", "b"}},
        {"empty lines", "\r\n\r\na\r\n", {"", "", "a"}},
        {"bare LF stays in the line", "2\tsong\n3\tother\n", {"2\tsong\n3\tother\n"}},
        {"bare CR stays in the line", "a\rb\r\n", {"a\rb"}},
        {"300-byte line",
         std::string(300, 'y') + "\r\nz",
         {std::string(255, 'y'), std::string(45, 'y'), "z"}},
        {"255-byte line keeps its line end", x255 + "\r\nz", {x255, "z"}},
        {"CR LF right after 254 bytes",
         std::string(254, 'w') + "\r\nz",
         {std::string(254, 'w'), "z"}},
        {"CR as the 255th byte",
         std::string(254, 'w') + "\rq\r\n",
         {std::string(254, 'w') + "\r", "q"}},
        {"a NUL byte ends what the line says", std::string("2\tso\0ng\r\n3", 10), {"2\tso", "3"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadMusicList(Write(c.bytes)), c.lines) << c.name;
    }
}

// Things in the list's place that are no asset file: each must be refused at once, without
// waiting on it or reading it to its (possibly never coming) end.
TEST_F(MusicListLinesTest, RefusesWhatIsNoAssetFileWithoutBlocking) {
    const struct {
        const char* name;
        // An ASSERT in one of these returns from the lambda alone, so the row is marked as failed
        // but the loop still runs its checks.
        std::function<void(const fs::path&)> make;
        TextReadOutcome outcome;
    } cases[] = {
        {"FIFO", [](const fs::path& path) { ASSERT_TRUE(test::MakeFifo(path)); },
         TextReadOutcome::NotAFile},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         TextReadOutcome::NotAFile},
        {"folder", [](const fs::path& path) { fs::create_directory(path); },
         TextReadOutcome::NotAFile},
        {"sparse file one byte over the cap",
         [](const fs::path& path) {
             test::WriteWhole(path, "");
             // truncate needs a file that exists, hence the empty write before it. It then sets
             // the size to one byte over the cap without writing that many bytes.
             ASSERT_EQ(truncate(path.c_str(), off_t(kit::kMaxAssetBytes) + 1), 0);
         },
         TextReadOutcome::TooLarge},
        {"missing", [](const fs::path&) {}, TextReadOutcome::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_.path() / "list.ini";
        c.make(path);
        // Stands before either read starts and is asked after both are done, so a reader that
        // waited in ReadMusicList or in OfFile is noticed.
        test::FifoGuard guard(path);

        EXPECT_TRUE(ReadMusicList(path.string()).empty());
        // ReadMusicList returns an empty list for every kind of refusal, so the reason is checked
        // by opening the path again under the same rules. The report is asked without a call to
        // Next: the refusal must be known from opening alone.
        EXPECT_EQ(TextLines::OfFile(path.string(), MusicListRules()).report().outcome, c.outcome);

        EXPECT_FALSE(guard.FreedAReader()) << "a reader waited on the FIFO";
        // The rows share one path, so it has to be free before the next one makes its own thing
        // there. remove_all takes away a folder as well as a file, and for a symbolic link removes
        // the link, not its target.
        fs::remove_all(path);
    }
}

}  // namespace
