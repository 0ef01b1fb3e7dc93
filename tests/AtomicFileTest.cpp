// The crash-safe writer: the old file survives every failure, and nothing is left lying about.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A replacement keeps the old file's permission bits, also those the umask would take away and
// also behind a link; a new file gets 0666 less the umask.
TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionBits) {
    const mode_t umaskWas = umask(027);
    const struct {
        const char* name;
        std::optional<fs::perms> before;
        fs::perms after;
        bool throughALink;
    } cases[] = {
        {"private", fs::perms(0600), fs::perms(0600), false},
        {"group may read", fs::perms(0640), fs::perms(0640), false},
        {"everyone may write", fs::perms(0666), fs::perms(0666), false},
        {"read-only", fs::perms(0444), fs::perms(0444), false},
        {"behind a link", fs::perms(0600), fs::perms(0600), true},
        {"new", std::nullopt, fs::perms(0640), false},
        {"new behind a link", std::nullopt, fs::perms(0640), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedWorkDir dir;
        fs::create_directory("save");
        fs::create_directory("kept");
        const char* const file = c.throughALink ? "kept/souls.dat" : "save/items.dat";
        if (c.throughALink) {
            fs::create_symlink("../kept/souls.dat", "save/items.dat");
        }
        if (c.before) {
            WriteWhole(file, "old\n");
            fs::permissions(file, *c.before);
        }
        EXPECT_TRUE(records::WriteFileAtomically("./save/items.dat", "new\n"));
        EXPECT_EQ(ReadWhole(file), "new\n");
        EXPECT_EQ(fs::status(file).permissions(), c.after);
        EXPECT_EQ(fs::is_symlink("save/items.dat"), c.throughALink);
    }
    umask(umaskWas);
}

TEST(AtomicFileTest, MissingFolderFailsWithoutCreatingAnything) {
    test::ScopedWorkDir dir;
    EXPECT_FALSE(records::WriteFileAtomically("./save/stats.dat", "x"));
    EXPECT_TRUE(FolderNames(".").empty());
}

// ---- Failed steps in the log, links, and temporaries left behind

// Captures stderr with the diagnostic log on.
class LogCapture {
public:
    LogCapture() {
        setenv("ROWCRAFT_LOG", "1", 1);
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture() {
        if (!taken_) {
            Take();
        }
    }
    std::string Take() {
        taken_ = true;
        unsetenv("ROWCRAFT_LOG");
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

TEST(AtomicFileTest, EveryFailedStepIsLoggedWithTheSystemsReason) {
    const struct {
        FailAt point;
        const char* logged;
    } cases[] = {
        {FailAt::Open, "creating ./save/stats.dat.tmp-"},
        {FailAt::Write, "writing ./save/stats.dat.tmp-"},
        {FailAt::ShortWriteThenError, "writing ./save/stats.dat.tmp-"},
        {FailAt::Fsync, "flushing ./save/stats.dat.tmp-"},
        {FailAt::Close, "closing ./save/stats.dat.tmp-"},
        {FailAt::Rename, "renaming ./save/stats.dat.tmp-"},
    };
    const char* const reasons[] = {"Permission denied",  "No space left on device",
                                   "Input/output error", "Input/output error",
                                   "Input/output error", "Invalid cross-device link"};
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].logged);
        test::ScopedWorkDir dir;
        fs::create_directory("save");
        LogCapture log;
        std::string failure;
        {
            records::ScopedFileOps failing(FailingOps(cases[n].point));
            records::WriteFileAtomically("./save/stats.dat", std::string(5000, 'x'), &failure);
        }
        const std::string text = log.Take();
        EXPECT_EQ(failure, reasons[n]);
        EXPECT_EQ(text.rfind("save: ./save/stats.dat not written: ", 0), 0u) << text;
        EXPECT_NE(text.find(cases[n].logged), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("failed: ") + reasons[n] + "\n"), std::string::npos)
            << text;
    }
}

// The link stays a link and its target gets the text; the temporary is made beside the target,
// whatever folder that is in.
TEST(AtomicFileTest, ALinkIsFollowedAndItsTargetReplaced) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> target
        const char* target;
        bool targetExists;
    } cases[] = {
        {"relative", {{"save/items.dat", "../kept/souls.dat"}}, "kept/souls.dat", true},
        {"absolute", {{"save/items.dat", "@/kept/souls.dat"}}, "kept/souls.dat", true},
        {"chain",
         {{"save/items.dat", "other.dat"}, {"save/other.dat", "../kept/souls.dat"}},
         "kept/souls.dat",
         true},
        {"dangling", {{"save/items.dat", "../kept/new.dat"}}, "kept/new.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedWorkDir dir;
        fs::create_directory("save");
        fs::create_directory("kept");
        if (c.targetExists) {
            WriteWhole(c.target, "old\n");
        }
        for (const auto& [link, target] : c.links) {
            fs::create_symlink(target[0] == '@' ? (dir.path() / target.substr(2)).string() : target,
                               link);
        }
        ASSERT_TRUE(records::WriteFileAtomically("./save/items.dat", "new\n"));
        EXPECT_EQ(ReadWhole(c.target), "new\n");
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
        }
        EXPECT_EQ(FolderNames("kept"), std::vector<std::string>{fs::path(c.target).filename()});
    }
}

TEST(AtomicFileTest, LinksThatGoRoundFailAndAreLogged) {
    test::ScopedWorkDir dir;
    fs::create_directory("save");
    fs::create_symlink("b.dat", "save/a.dat");
    fs::create_symlink("a.dat", "save/b.dat");
    LogCapture log;
    EXPECT_FALSE(records::WriteFileAtomically("./save/a.dat", "x"));
    EXPECT_NE(log.Take().find("Too many levels of symbolic links"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink("save/a.dat"));
    EXPECT_EQ(FolderNames("save").size(), 2u);
}

TEST(AtomicFileTest, OnlyTheWritersOwnTemporariesAreRemoved) {
    test::ScopedWorkDir dir;
    fs::create_directory("save");
    for (const char* name : {"items.dat.tmp-123-0", "stats.dat.tmp-9-17", "x.tmp-1-2"}) {
        WriteWhole(fs::path("save") / name, "left behind");
    }
    const std::vector<std::string> kept = {
        ".tmp-1-2",          "items.dat",       "items.dat.tmp-1-",  "items.dat.tmp--1",
        "items.dat.tmp-1-x", "items.dat.tmp-a", "notes.tmp-1-2.txt", "stats.dat.tmp-1"};
    for (const std::string& name : kept) {
        WriteWhole(fs::path("save") / name, "kept");
    }
    fs::create_directory("save/folder.tmp-1-2");
    fs::create_symlink("../elsewhere.dat", "save/link.tmp-3-4");
    WriteWhole("elsewhere.dat", "kept");

    EXPECT_EQ(records::RemoveLeftTemporaries("./save"), 3);
    std::vector<std::string> left = FolderNames("save");
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("folder.tmp-1-2");
    expected.push_back("link.tmp-3-4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(ReadWhole("elsewhere.dat"), "kept");
}

// Beside a link's target only that file's own temporaries go; a file that is no link has none
// elsewhere.
TEST(AtomicFileTest, LeftoversBesideALinksTargetAreThatFilesOwnOnly) {
    test::ScopedWorkDir dir;
    fs::create_directory("save");
    fs::create_directory("kept");
    fs::create_symlink("../kept/souls.dat", "save/items.dat");
    WriteWhole("save/stats.dat", "highscore=1\n");
    for (const char* name : {"souls.dat.tmp-1-0", "souls.dat.tmp-42-7", "other.dat.tmp-1-0",
                             "souls.dat.tmp-1-x", "my souls.dat.tmp-1-0", "souls.dat"}) {
        WriteWhole(fs::path("kept") / name, "x");
    }
    WriteWhole("save/stats.dat.tmp-1-0", "x");
    EXPECT_EQ(records::RemoveLeftTemporariesBehindLinks("./save/stats.dat"), 0);
    EXPECT_EQ(records::RemoveLeftTemporariesBehindLinks("./save/items.dat"), 2);
    std::vector<std::string> left = FolderNames("kept");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"my souls.dat.tmp-1-0", "other.dat.tmp-1-0",
                                              "souls.dat", "souls.dat.tmp-1-x"}));
    EXPECT_TRUE(fs::exists("save/stats.dat.tmp-1-0")) << "the folder sweep's, not this one's";
}

}  // namespace
