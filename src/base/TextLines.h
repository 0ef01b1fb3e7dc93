// Text cut into lines, and lines into fields: the one way the game reads its text files (the
// save files and settings, the music list) and its replays. What differs between them is said
// in the rules each hands over.
#pragma once
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

enum class LineEnds {
    Any,   // LF, CR LF or a lone CR: files edited on other systems read the same
    CrLf,  // only CR LF; a bare LF or CR stays in the line
    Lf,    // only LF; a CR stays in the line
};

struct LineRules {
    LineEnds ends = LineEnds::Any;
    bool skipByteOrderMark = false;  // a UTF-8 mark at the very start is no text
    bool skipEmptyLines = false;
    // 0: any length. Else a longer line is handed out in pieces of this many bytes, each piece
    // a line of its own; a line end right after a full piece belongs to that piece.
    std::size_t longestLine = 0;
    // A larger file is refused when it is opened (TooLarge), and nothing of it is read.
    std::size_t largestFile = std::numeric_limits<std::size_t>::max();
    // Asked before each block read from a file but the first; once it says no, the reading
    // stops (Stopped) and the line under way is not handed out.
    std::function<bool()> keepGoing;
};

enum class TextReadOutcome {
    Read,        // every line was handed over (or is still to come)
    Missing,     // there is no such file
    Unreadable,  // it could not be opened or read to its end (the system's error text)
    NotAFile,    // a folder, a pipe or a device is in its place (what it is instead)
    TooLarge,    // larger than the rules allow (its size)
    Stopped,     // keepGoing said no
};
struct TextReadReport {
    TextReadOutcome outcome = TextReadOutcome::Read;
    std::string reason;
};

// Hands out the lines of a text held in memory, or of a file read a block at a time, by the
// rules given. A line handed out stays valid until the next call.
class TextLines {
public:
    // Over `text`, which must outlive the reader.
    TextLines(std::string_view text, LineRules rules);
    // Over the file at `path`: a missing file or anything in its place that is no plain file
    // has no lines, and report() says why. No open waits for a writer.
    static TextLines OfFile(const std::string& path, LineRules rules);

    ~TextLines();
    TextLines(TextLines&& other) noexcept;
    TextLines& operator=(TextLines&&) = delete;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The next line without its line end; false once there is none (see report()).
    bool Next(std::string_view* line);
    // Exactly `size` bytes, whatever they hold, and a line end right after them: a block of
    // bytes between lines. False, taking nothing, when they are not there.
    bool TakeBytes(std::size_t size, std::string* bytes);
    // The number of the last line handed out, counting the lines a block of bytes spans.
    std::size_t number() const { return lineNumber_; }
    const TextReadReport& report() const { return report_; }

private:
    explicit TextLines(LineRules rules);

    std::string_view Unread() const { return view_.substr(at_); }
    // Reads one more block from the file; false when nothing more can come.
    bool Fill();
    // Decides on the byte-order mark and on an LF after a lone CR, reading what that needs;
    // false once nothing more can come (stopped, or a failed read).
    bool Settle();
    // Where the first line end at or after `scanFrom_` starts and how long it is; npos when
    // there is none in what has been read.
    std::size_t FindEnd(std::size_t* length);
    void Consume(std::size_t bytes);
    void CloseFile();

    LineRules rules_;
    int fd_ = -1;
    bool ownsBytes_ = false;  // the bytes are read into buffer_, not lent
    bool endOfText_ = false;
    bool firstRead_ = true;
    bool markDecided_ = false;
    bool afterCr_ = false;  // a lone CR ended the last line: an LF right after belongs to it
    std::string buffer_;    // a file's bytes not handed out yet
    std::string_view view_;
    std::size_t at_ = 0;        // first unread byte in view_
    std::size_t scanFrom_ = 0;  // no line end starts in view_ between at_ and here
    std::size_t lineNumber_ = 0;
    TextReadReport report_;
};

// How empty fields count when a line is cut at a delimiter.
enum class EmptyFields {
    Kept,             // every delimiter cuts: "a,,b," is "a", "", "b", ""
    TrailingDropped,  // as Kept, but delimiters at the end add no field: "a,,b," is "a", "", "b"
    Dropped,          // runs of delimiters cut once, and none at either end makes a field
};

// The fields of `line` cut at `delimiter`, at most `limit` of them: a damaged line of millions
// of delimiters costs no more than a good one when only a few fields are wanted. A line without
// the delimiter is one field, even when empty, unless empty fields are Dropped.
std::vector<std::string_view> SplitFields(
    std::string_view line, char delimiter, EmptyFields empties,
    std::size_t limit = std::numeric_limits<std::size_t>::max());
