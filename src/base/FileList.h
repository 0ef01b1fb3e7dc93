// Lists a folder (recursively, by wildcard) or a single file, handing the paths out one by one.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "kit/Files.h"

class CFileList {
public:
    int Scan(const std::string& path, const std::string& pattern);
    std::string Next();

    std::vector<std::string> paths;
    std::size_t cursor = 0;
    int remaining = 0;
    bool atEnd = true;

private:
    int List(const std::string& folder, const std::string& pattern, int depth);

    std::set<kit::FolderId> visited_;
};

// The asset key of a path: the name after the last '/', cut before its first '.'.
std::string FileKey(const std::string& path);
