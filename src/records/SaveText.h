// The text side of the save files: reading their lines, and writing numbers the same way under
// any user locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// One soul as the items file holds it.
struct ItemRow {
    double x = 0.0;
    double y = 0.0;
    std::int32_t type = 0;
    std::int32_t age = 0;
    double value = 0.0;
};

// The save lines' lenient reading, as stream extraction in the classic locale reads a field: the
// number the field begins with, and 0 for an empty or damaged field or one out of range, so that a
// damaged line still makes a soul and a damaged record counts as none.
double ReadLenientDouble(std::string_view text);
int ReadLenientInt(std::string_view text);  // the whole digits; 0 outside 32 bits
// The settings' strict reading: the whole text is one whole number within min..max, or the answer
// is false and `value` untouched, so that a damaged setting keeps what it was.
bool ReadStrictInt(std::string_view text, int min, int max, int* value);

// Fixed-point with 12 decimals, always with a '.', as "%.12f" writes it in the "C" locale.
std::string FormatFixed12(double value);

// "highscore=<record>\n".
std::string FormatStatsText(double record);
// One line per row: x,y,type,age,value, each field followed by ',' and the line by '\n'.
std::string FormatItemsText(const std::vector<ItemRow>& rows);
// The same lines added to the end of `text`: a long file is made a part at a time.
void AppendItemsText(std::string& text, std::span<const ItemRow> rows);

// Reads a line of the exact shape FormatItemsText writes (plain decimals, every field ended by
// ','), as reading its fields one by one would. False, with `row` partly set, for any other
// line: such a line is read field by field.
bool ReadPlainItemLine(std::string_view line, ItemRow& row);

enum class ReadOutcome {
    Read,        // every line was handed over
    Missing,     // there is no such file
    Unreadable,  // it is there but could not be read to its end (see the reason)
    Stopped,     // the caller stopped the reading early
};
struct ReadReport {
    ReadOutcome outcome = ReadOutcome::Read;
    std::string reason;  // for Unreadable: the system's error text, or what the path is instead
};

// What a reader takes at most: a larger file is Unreadable and nothing of it is read (the reason
// says its size), and a longer line comes in pieces, each a line of its own.
struct TextCaps {
    std::size_t largestFile = SIZE_MAX;
    std::size_t longestLine = 0;  // 0: any length
};

// Hands the non-empty lines of a file, in order, to `take` (read through TextLines). A line ends at
// LF, CR LF or a lone CR (files edited on other systems); a UTF-8 byte-order mark at the very start
// is skipped. Between blocks read from the disk, `keepGoing` (when given) is asked whether to read
// on. A file that exists but is not a plain file (a folder, a pipe) is Unreadable, and no open
// waits for a writer.
ReadReport ForEachTextLine(const std::string& path,
                           const std::function<void(const std::string&)>& take,
                           const std::function<bool()>& keepGoing = {}, const TextCaps& caps = {});

}  // namespace records
