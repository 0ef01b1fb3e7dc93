// The lines of a save file as the game reads them, for tests that look into what was written.
#pragma once
#include <string>
#include <vector>

#include "records/SaveText.h"

namespace test {

// The non-empty lines of a file as the save files are read; none when it cannot be read.
inline std::vector<std::string> SaveFileLines(const std::string& path) {
    std::vector<std::string> lines;
    records::ForEachTextLine(path, [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
}

}  // namespace test
