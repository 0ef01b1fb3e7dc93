// The crash-safe writer: the old file survives every failure, and nothing is left lying about.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "records/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

using test::ReadWhole;
using test::WriteWhole;

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

enum class FailAt { Open, Write, ShortWriteThenError, Fsync, Close, Rename };

// The system calls, except that the chosen one fails for the temporary file.
records::FileOps FailingOps(FailAt point) {
    records::FileOps ops = records::SystemFileOps();
    const records::FileOps system = records::SystemFileOps();
    int writes = 0;
    switch (point) {
        case FailAt::Open:
            ops.open = [system](const char* path, int flags, mode_t mode) {
                return (flags & O_CREAT) != 0 ? (errno = EACCES, -1)
                                              : system.open(path, flags, mode);
            };
            break;
        case FailAt::Write:
            ops.write = [](int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; };
            break;
        case FailAt::ShortWriteThenError:
            ops.write = [system, writes](int fd, const void* data, size_t size) mutable {
                return ++writes == 1 ? system.write(fd, data, size / 2)
                                     : (errno = EIO, ssize_t{-1});
            };
            break;
        case FailAt::Fsync:
            ops.fsync = [](int) { return errno = EIO, -1; };
            break;
        case FailAt::Close:
            ops.close = [system](int fd) {
                system.close(fd);
                return errno = EIO, -1;
            };
            break;
        case FailAt::Rename:
            ops.rename = [](const char*, const char*) { return errno = EXDEV, -1; };
            break;
    }
    return ops;
}

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
    test::ScopedWorkDir dir;
    WriteWhole("data.txt", "a much longer old text than the new one\n");
    EXPECT_TRUE(records::WriteFileAtomically("./data.txt", "new\n"));
    EXPECT_EQ(ReadWhole("data.txt"), "new\n");
    EXPECT_EQ(FolderNames("."), std::vector<std::string>{"data.txt"});

    EXPECT_TRUE(records::WriteFileAtomically("fresh.txt", ""));
    EXPECT_TRUE(fs::exists("fresh.txt"));
    EXPECT_EQ(fs::file_size("fresh.txt"), 0u);
}

TEST(AtomicFileTest, AnyFailedStepKeepsTheOldFileByteForByte) {
    const struct {
        FailAt point;
        const char* name;
    } cases[] = {{FailAt::Open, "open"},
                 {FailAt::Write, "write"},
                 {FailAt::ShortWriteThenError, "short write"},
                 {FailAt::Fsync, "fsync"},
                 {FailAt::Close, "close"},
                 {FailAt::Rename, "rename"}};
    const std::string old = "highscore=1.000000000000\r\nkept exactly\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedWorkDir dir;
        fs::create_directory("save");
        WriteWhole("save/stats.dat", old);
        {
            records::ScopedFileOps failing(FailingOps(c.point));
            EXPECT_FALSE(records::WriteFileAtomically("./save/stats.dat", std::string(5000, 'x')));
        }
        EXPECT_EQ(ReadWhole("save/stats.dat"), old);
        EXPECT_EQ(FolderNames("save"), std::vector<std::string>{"stats.dat"});
    }
}

// The data must be on the disk before the rename makes it the file, and the rename itself is
// made durable by syncing the folder afterwards.
TEST(AtomicFileTest, SyncsTheDataBeforeTheRenameAndTheFolderAfterIt) {
    test::ScopedWorkDir dir;
    fs::create_directory("save");
    std::vector<std::string> calls;
    const records::FileOps system = records::SystemFileOps();
    records::FileOps ops = system;
    ops.open = [&](const char* path, int flags, mode_t mode) {
        calls.push_back((flags & O_DIRECTORY) != 0 ? "open folder" : "open file");
        return system.open(path, flags, mode);
    };
    ops.fsync = [&](int fd) {
        calls.push_back("fsync");
        return system.fsync(fd);
    };
    ops.rename = [&](const char* from, const char* to) {
        calls.push_back("rename");
        EXPECT_EQ(fs::path(from).parent_path(), fs::path(to).parent_path());
        return system.rename(from, to);
    };
    records::ScopedFileOps journal(ops);
    EXPECT_TRUE(records::WriteFileAtomically("./save/items.dat", "1,2,3,4,5,\n"));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"open file", "fsync", "rename", "open folder", "fsync"}));
}

TEST(AtomicFileTest, MissingFolderFailsWithoutCreatingAnything) {
    test::ScopedWorkDir dir;
    EXPECT_FALSE(records::WriteFileAtomically("./save/stats.dat", "x"));
    EXPECT_TRUE(FolderNames(".").empty());
}

}  // namespace
