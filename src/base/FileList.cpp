#include "base/FileList.h"

#include <cstdio>

#include "kit/Files.h"

namespace {

// A folder is listed only while its path, a '/', the pattern and a terminating zero fit in 260
// bytes: asset paths were always that short, and the cap also ends a walk down looping links.
constexpr std::size_t kMaxSearchText = 260;
// Our asset folders are one or two levels deep.
constexpr int kMaxDepth = 8;

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::vector<char> buffer(folder.size() + name.size() + 2);
    std::snprintf(buffer.data(), buffer.size(), "%s/%s", folder.c_str(), name.c_str());
    return buffer.data();
}

}  // namespace

int CFileList::Scan(const std::string& path, const std::string& pattern) {
    paths.clear();
    int count = 0;
    switch (kit::GetPathKind(path)) {
        case kit::PathKind::File:
            paths.push_back(path);
            count = 1;
            break;
        case kit::PathKind::Folder:
            visited_.clear();
            count = List(path, pattern, 0);
            break;
        case kit::PathKind::Missing:
            break;
    }
    remaining = count;
    atEnd = count == 0;
    return count;
}

std::string CFileList::Next() {
    if (remaining == static_cast<int>(paths.size())) {
        cursor = 0;
        atEnd = false;
    }
    if (remaining > 0 && cursor < paths.size()) {
        --remaining;
        return paths[cursor++];
    }
    atEnd = true;
    return {};
}

// Sub-folders are entered only when their own name matches the pattern, as the search applies
// it to folders too. A folder is entered once however many links lead to it, so linked folders
// cannot make the walk loop or multiply; the depth limit bounds it all the same.
int CFileList::List(const std::string& folder, const std::string& pattern, int depth) {
    if (folder.size() + pattern.size() + 2 > kMaxSearchText || depth > kMaxDepth) {
        return 0;
    }
    const std::optional<kit::FolderId> id = kit::GetFolderId(folder);
    if (!id || !visited_.insert(*id).second) {
        return 0;
    }
    int count = 0;
    for (const kit::FolderEntry& entry : kit::ListFolder(folder, pattern)) {
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        const std::string path = JoinPath(folder, entry.name);
        if (entry.isFolder) {
            count += List(path, pattern, depth + 1);
        } else {
            paths.push_back(path);
            ++count;
        }
    }
    return count;
}

std::string FileKey(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}
