// The text side of the save files: reading their lines, and writing numbers the same way under
// any user locale.
#pragma once
#include <cstdint>
#include <string>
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

// Fixed-point with 12 decimals, always with a '.', as "%.12f" writes it in the "C" locale.
std::string FormatFixed12(double value);

// "highscore=<record>\n".
std::string FormatStatsText(double record);
// One line per row: x,y,type,age,value, each field followed by ',' and the line by '\n'.
std::string FormatItemsText(const std::vector<ItemRow>& rows);

// The non-empty lines of a file, without their LF or CR LF ends. A file that cannot be opened
// has no lines.
std::vector<std::string> ReadTextLines(const std::string& path);

// Splits `line` and pads it with empty fields, or drops the surplus, to exactly `count` fields.
std::vector<std::string> SplitFields(const std::string& line, char delimiter, std::size_t count);

}  // namespace records
