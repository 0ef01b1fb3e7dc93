/*
 * Cuts text into lines and lines into fields, both handed out as views: into the lent text, or
 * into a buffer refilled in 64 KiB blocks. Next and TakeBytes loop through Settle, which clears up
 * what earlier reading left undecided, then look at the unread bytes, and call Fill and start over
 * when those do not suffice. The offsets at_ and scanFrom_ carry the progress from one call to the
 * next. A refusal, failed read or stop is recorded in report_, after which Settle lets nothing
 * more out.
 */
#include "base/TextLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string DescribeNonFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "it is a pipe, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a file";
    }
    return "it is a device, not a file";
}

// Where the first `a` or `b` at or after `from` is; `size` when there is none. A word at a time:
// the runs between line ends are most of a long file.
std::size_t FindEither(const char* data, std::size_t from, std::size_t size, char a, char b) {
    // Multiplying by kOnes copies a character into all eight bytes, 0x0A becoming
    // 0x0A0A0A0A0A0A0A0A, so the XOR below turns each matching byte into zero.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t wordA = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t wordB = kOnes * static_cast<unsigned char>(b);
    std::size_t n = from;
    for (; n + sizeof(std::uint64_t) <= size; n += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, since data + n need not be aligned for a
        // 64-bit load.
        std::memcpy(&word, data + n, sizeof word);
        const std::uint64_t xa = word ^ wordA;
        const std::uint64_t xb = word ^ wordB;
        // Non-zero exactly when some byte of xa or xb is zero.
        if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs) {
            // The test only tells that a match is among these eight bytes; the loop below finds
            // which, and also covers a tail shorter than a word.
            break;
        }
    }
    for (; n < size; ++n) {
        if (data[n] == a || data[n] == b) {
            return n;
        }
    }
    return size;
}

std::size_t CountLineEnds(std::string_view text, LineEnds ends) {
    std::size_t count = 0;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const char c = text[n];
        const bool afterCr = n > 0 && text[n - 1] == '\r';
        switch (ends) {
            case LineEnds::Lf:
                count += c == '\n';
                break;
            case LineEnds::CrLf:
                count += c == '\n' && afterCr;
                break;
            case LineEnds::Any:
                // Counts the CR and skips an LF right behind it, so "a\r\nb\rc\n" has three line
                // ends, not four.
                count += c == '\r' || (c == '\n' && !afterCr);
                break;
        }
    }
    return count;
}

}  // namespace

TextLines::TextLines(LineRules rules) : rules_(std::move(rules)) {}

TextLines::TextLines(std::string_view text, LineRules rules) : TextLines(std::move(rules)) {
    view_ = text;
    endOfText_ = true;
}

TextLines TextLines::OfFile(const std::string& path, LineRules rules) {
    TextLines lines(std::move(rules));
    lines.ownsBytes_ = true;
    lines.endOfText_ = true;
    // Non-blocking, so that a pipe in the file's place cannot hold the game up before it is
    // turned down below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a folder in the path is really something else, so the file cannot
        // exist either.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        lines.report_ = {missing ? TextReadOutcome::Missing : TextReadOutcome::Unreadable,
                         std::strerror(errno)};
        return lines;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the type and size checked belong to the
    // very file that is read.
    if (fstat(fd, &info) != 0) {
        lines.report_ = {TextReadOutcome::Unreadable, std::strerror(errno)};
    } else if (!S_ISREG(info.st_mode)) {
        lines.report_ = {TextReadOutcome::NotAFile, DescribeNonFile(info.st_mode)};
    } else if (static_cast<std::uintmax_t>(info.st_size) > lines.rules_.largestFile) {
        lines.report_ = {TextReadOutcome::TooLarge, std::to_string(info.st_size) + " bytes"};
    } else {
        lines.fd_ = fd;
        lines.endOfText_ = false;
        return lines;
    }
    // Refused files end here. The reader was never given the descriptor, so its destructor would
    // not close it.
    close(fd);
    return lines;
}

TextLines::~TextLines() {
    CloseFile();
}

// fd_ is taken away from the other reader so that only one destructor closes it. view_ is rebuilt
// for owned bytes, because a short string may keep its characters inside the object and the old
// view would point into the moved-from one. This relies on ownsBytes_ and buffer_ being declared
// before view_.
TextLines::TextLines(TextLines&& other) noexcept
    : rules_(std::move(other.rules_)),
      fd_(std::exchange(other.fd_, -1)),
      ownsBytes_(other.ownsBytes_),
      endOfText_(other.endOfText_),
      firstRead_(other.firstRead_),
      markDecided_(other.markDecided_),
      afterCr_(other.afterCr_),
      buffer_(std::move(other.buffer_)),
      view_(ownsBytes_ ? std::string_view(buffer_) : other.view_),
      at_(other.at_),
      scanFrom_(other.scanFrom_),
      lineNumber_(other.lineNumber_),
      report_(std::move(other.report_)) {}

void TextLines::CloseFile() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

// Callers ignore the result and loop back through Settle: each call adds bytes, sets endOfText_ or
// changes the report's outcome, so those loops come to an end. Erasing and resizing buffer_ is
// what ends the validity of lines handed out before.
bool TextLines::Fill() {
    if (fd_ < 0) {
        endOfText_ = true;
        return false;
    }
    if (!firstRead_ && rules_.keepGoing && !rules_.keepGoing()) {
        report_ = {TextReadOutcome::Stopped, {}};
        CloseFile();
        return false;
    }
    firstRead_ = false;
    // What was handed out goes; the line under way moves to the front.
    buffer_.erase(0, at_);
    // Cannot go below zero, as Consume keeps scanFrom_ at or beyond at_. With at_ 10 and scanFrom_
    // 14, they become 0 and 4.
    scanFrom_ -= at_;
    at_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kReadBlockBytes);
    ssize_t got = 0;
    // A signal can interrupt a read before it delivers anything; that is retried, not reported as
    // a failure.
    do {
        got = read(fd_, buffer_.data() + kept, kReadBlockBytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        report_ = {TextReadOutcome::Unreadable, std::strerror(errno)};
        CloseFile();
    }
    // Cuts off the part of the block that was not filled. A failed read returns -1, which counts
    // as 0 here so that the size does not wrap.
    buffer_.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    view_ = buffer_;
    if (got == 0) {
        endOfText_ = true;
        CloseFile();
    }
    return got >= 0;
}

bool TextLines::Settle() {
    while (report_.outcome == TextReadOutcome::Read) {
        if (!markDecided_) {
            // A single read may deliver fewer than three bytes, so the mark is judged only once
            // three are there or the text has ended.
            if (Unread().size() < kByteOrderMark.size() && !endOfText_) {
                Fill();
                continue;
            }
            markDecided_ = true;
            if (rules_.skipByteOrderMark && Unread().substr(0, 3) == kByteOrderMark) {
                Consume(kByteOrderMark.size());
            }
        }
        if (afterCr_) {
            if (Unread().empty() && !endOfText_) {
                Fill();
                continue;
            }
            afterCr_ = false;
            if (!Unread().empty() && Unread()[0] == '\n') {
                Consume(1);
            }
        }
        return true;
    }
    return false;
}

void TextLines::Consume(std::size_t bytes) {
    at_ += bytes;
    scanFrom_ = std::max(scanFrom_, at_);
}

// scanFrom_ remembers how far the search has come, so a line spanning many blocks is not searched
// from its start each time. When an end is found it stays on that end, and the same end is found
// again if Next hands out only a piece before it.
std::size_t TextLines::FindEnd(std::size_t* length) {
    const char* data = view_.data();
    const std::size_t size = view_.size();
    std::size_t n = scanFrom_;
    switch (rules_.ends) {
        case LineEnds::Lf:
            if (const void* found = n < size ? std::memchr(data + n, '\n', size - n) : nullptr) {
                scanFrom_ = static_cast<std::size_t>(static_cast<const char*>(found) - data);
                *length = 1;
                return scanFrom_;
            }
            break;
        case LineEnds::Any:
            n = FindEither(data, n, size, '\r', '\n');
            if (n < size) {
                scanFrom_ = n;
                // A CR at the end of what is read may yet have its LF: Settle decides.
                *length = data[n] == '\r' && n + 1 < size && data[n + 1] == '\n' ? 2 : 1;
                return n;
            }
            break;
        case LineEnds::CrLf:
            for (; n < size; ++n) {
                if (data[n] != '\r') {
                    continue;
                }
                if (n + 1 < size && data[n + 1] == '\n') {
                    scanFrom_ = n;
                    *length = 2;
                    return n;
                }
                // With "ab\r" read so far, scanFrom_ stays at 2, so the CR is looked at again
                // together with the byte after it.
                if (n + 1 == size && !endOfText_) {
                    scanFrom_ = n;  // the next block tells
                    return std::string_view::npos;
                }
            }
            break;
    }
    scanFrom_ = size;
    return std::string_view::npos;
}

bool TextLines::Next(std::string_view* line) {
    const std::size_t cap = rules_.longestLine;
    while (Settle()) {
        std::size_t endLength = 0;
        const std::size_t end = FindEnd(&endLength);
        std::size_t lineEnd = 0;
        std::size_t next = 0;
        // With a cap of 4, "abcdefgh\n" has its end at 8, too far, so "abcd" goes out below. On
        // the next call the end is 4 bytes away, and "efgh" takes the line end with it.
        if (end != std::string_view::npos && (cap == 0 || end - at_ <= cap)) {
            lineEnd = end;
            next = end + endLength;
            afterCr_ = rules_.ends == LineEnds::Any && view_[end] == '\r' && endLength == 1;
        } else if (cap != 0 && scanFrom_ - at_ > cap) {
            // Needs more than cap bytes without a line end: after exactly cap bytes, a line end
            // may still follow and belongs to this piece.
            lineEnd = next = at_ + cap;
        } else if (!endOfText_) {
            Fill();
            continue;
        } else if (Unread().empty()) {
            // A text that ends with a line end stops here, without an extra empty line.
            return false;
        } else {
            lineEnd = next = view_.size();  // the last line, without a line end
        }
        *line = view_.substr(at_, lineEnd - at_);
        Consume(next - at_);
        // Counted before the empty-line rule is applied, so skipped lines still advance the
        // number.
        ++lineNumber_;
        if (!(rules_.skipEmptyLines && line->empty())) {
            return true;
        }
    }
    return false;
}

bool TextLines::TakeBytes(std::size_t size, std::string* bytes) {
    while (Settle()) {
        const std::string_view unread = Unread();
        // The block, and as much after it as tells whether a line end follows.
        if (size >= unread.size() || (rules_.ends != LineEnds::Lf && size + 1 == unread.size())) {
            if (!endOfText_) {
                // Reading may move the buffer, so the loop takes Unread() afresh instead of using
                // the old view.
                Fill();
                continue;
            }
            if (size >= unread.size()) {
                return false;
            }
        }
        // Here size is below unread.size(), so the index is in range. Any byte behind a CR has
        // been read too, which is why afterCr_ need not be set for the next call.
        const char after = unread[size];
        const bool crLf = after == '\r' && size + 1 < unread.size() && unread[size + 1] == '\n';
        std::size_t endLength = 0;
        switch (rules_.ends) {
            case LineEnds::Lf:
                endLength = after == '\n' ? 1 : 0;
                break;
            case LineEnds::CrLf:
                endLength = crLf ? 2 : 0;
                break;
            case LineEnds::Any:
                endLength = crLf ? 2 : (after == '\r' || after == '\n' ? 1 : 0);
                break;
        }
        if (endLength == 0) {
            return false;
        }
        bytes->assign(unread.substr(0, size));
        // The extra one is the line end after the block: with Lf, the block "a\nb" advances the
        // number by 2.
        lineNumber_ += CountLineEnds(*bytes, rules_.ends) + 1;
        Consume(size + endLength);
        return true;
    }
    return false;
}

std::vector<std::string_view> SplitFields(std::string_view line, char delimiter,
                                          EmptyFields empties, std::size_t limit) {
    std::vector<std::string_view> fields;
    if (empties == EmptyFields::Dropped) {
        std::size_t at = 0;
        while (fields.size() < limit) {
            const std::size_t start = line.find_first_not_of(delimiter, at);
            if (start == std::string_view::npos) {
                break;
            }
            const std::size_t end = line.find(delimiter, start);
            // When no delimiter follows, end is npos and the count is huge; substr cuts it at the
            // end of the line.
            fields.push_back(line.substr(start, end - start));
            if (end == std::string_view::npos) {
                break;
            }
            at = end;
        }
        return fields;
    }
    if (line.find(delimiter) == std::string_view::npos) {
        return {line};
    }
    std::size_t start = 0;
    // Reaching the limit drops the rest of the line instead of joining it to the last field:
    // "a,b,c" with limit 2 gives "a" and "b".
    while (fields.size() < limit) {
        if (empties == EmptyFields::TrailingDropped &&
            line.find_first_not_of(delimiter, start) == std::string_view::npos) {
            break;
        }
        const std::size_t cut = line.find(delimiter, start);
        if (cut == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, cut - start));
        // After a final delimiter start equals line.size(), where substr is still valid and yields
        // the last empty field of Kept.
        start = cut + 1;
    }
    return fields;
}
