/*
 * Stores the two folder paths and builds file names from them. Each getter or setter takes the
 * lock itself, and joining works on a copy after the lock is released.
 */
#include "base/Folders.h"

#include <mutex>
#include <utility>

namespace {

// The save writer's thread names files too, so the folders are read under a lock.
std::mutex folderMutex;
std::string resFolder = "./res";
std::string saveFolder = "./save";

// The '/' is added unconditionally, so "./res/" with "a" gives "./res//a".
std::string Join(const std::string& folder, std::string_view relative) {
    std::string path = folder;
    path += '/';
    path += relative;
    return path;
}

}  // namespace

// Returns a copy made under the lock, so a later SetResFolder cannot change the caller's text.
std::string ResFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    return resFolder;
}

std::string SaveFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    return saveFolder;
}

void SetResFolder(std::string path) {
    std::lock_guard<std::mutex> lock(folderMutex);
    resFolder = std::move(path);
}

void SetSaveFolder(std::string path) {
    std::lock_guard<std::mutex> lock(folderMutex);
    saveFolder = std::move(path);
}

std::string ResPath(std::string_view relative) {
    return Join(ResFolder(), relative);
}

std::string SavePath(std::string_view relative) {
    return Join(SaveFolder(), relative);
}

FoldersKept::FoldersKept() : res_(ResFolder()), save_(SaveFolder()) {}

FoldersKept::~FoldersKept() {
    SetResFolder(res_);
    SetSaveFolder(save_);
}
