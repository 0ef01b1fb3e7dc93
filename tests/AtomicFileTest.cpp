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

#include "GameFolders.h"
#include "TestSupport.h"
#include "base/Folders.h"
#include "records/AtomicFile.h"
#include "records/SaveLayout.h"

namespace {

namespace fs = std::filesystem;

using test::ReadWhole;
using test::WriteWhole;

// The bare names of the entries directly inside `folder`, in whatever order the system lists them.
// Comparing the result as it stands therefore works for at most one entry; tests that expect more
// sort it first.
std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The step of one atomic write that is made to fail. ShortWriteThenError differs from Write in
// that some bytes do reach the temporary before the error.
enum class FailAt { Open, Write, ShortWriteThenError, Fsync, Close, Rename };

// The system calls, except that the chosen one fails for the temporary file.
records::FileOps FailingOps(FailAt point) {
    records::FileOps ops = records::SystemFileOps();
    const records::FileOps system = records::SystemFileOps();
    // The lambdas take this counter and `system` by value because both locals are gone once
    // FailingOps returns. The count then lives inside the write lambda, which is why that one is
    // mutable.
    int writes = 0;
    switch (point) {
        case FailAt::Open:
            // Only an open that may create a file fails. Opening the folder to sync it passes no
            // O_CREAT and still reaches the system.
            ops.open = [system](const char* path, int flags, mode_t mode) {
                return (flags & O_CREAT) != 0 ? (errno = EACCES, -1)
                                              : system.open(path, flags, mode);
            };
            break;
        case FailAt::Write:
            // The comma sets errno first and then yields -1, the way a real call reports failure;
            // the writer takes its reason text from errno.
            ops.write = [](int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; };
            break;
        case FailAt::ShortWriteThenError:
            // The first call writes half of what it is given and reports that honestly, so the
            // writer has to come back for the rest and meets EIO there. For a 5000-byte buffer
            // that is 2500 bytes written, then the error.
            ops.write = [system, writes](int fd, const void* data, size_t size) mutable {
                return ++writes == 1 ? system.write(fd, data, size / 2)
                                     : (errno = EIO, ssize_t{-1});
            };
            break;
        case FailAt::Fsync:
            ops.fsync = [](int) { return errno = EIO, -1; };
            break;
        case FailAt::Close:
            // The descriptor is really closed, or each run would leak one. errno is set afterwards
            // because the real close may change it.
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
    const test::ScratchFolder dir;
    const std::string data = (dir.path() / "data.txt").string();
    // The old text is longer than the new, so writing over it without cutting the file would leave
    // a tail that the comparison catches.
    WriteWhole(data, "a much longer old text than the new one\n");
    EXPECT_TRUE(records::WriteFileAtomically(data, "new\n"));
    EXPECT_EQ(ReadWhole(data), "new\n");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"data.txt"});

    // An empty text must still produce a file of size zero, not be taken as nothing to do.
    const std::string fresh = (dir.path() / "fresh.txt").string();
    EXPECT_TRUE(records::WriteFileAtomically(fresh, ""));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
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
    // The mixed line endings and the long decimal make any rewriting or newline conversion of the
    // old file show up in the comparison.
    const std::string old = "highscore=1.000000000000\r\nkept exactly\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh folders, so a temporary left by one failure cannot be blamed on the
        // next. The save folder has to be made by hand, as ScopedGameFolders leaves it out.
        test::ScopedGameFolders dir;
        fs::create_directory(SaveFolder());
        WriteWhole(records::StatsPath(), old);
        {
            // The block confines the failing calls to this one write.
            records::ScopedFileOps failing(FailingOps(c.point));
            EXPECT_FALSE(
                records::WriteFileAtomically(records::StatsPath(), std::string(5000, 'x')));
        }
        EXPECT_EQ(ReadWhole(records::StatsPath()), old);
        // The exact list proves both halves: the record is still there, and the temporary was
        // removed although the write was given up midway.
        EXPECT_EQ(FolderNames(SaveFolder()), std::vector<std::string>{"stats.dat"});
    }
}

// The data must be on the disk before the rename makes it the file, and the rename itself is
// made durable by syncing the folder afterwards.
TEST(AtomicFileTest, SyncsTheDataBeforeTheRenameAndTheFolderAfterIt) {
    test::ScopedGameFolders dir;
    fs::create_directory(SaveFolder());
    std::vector<std::string> calls;
    const records::FileOps system = records::SystemFileOps();
    records::FileOps ops = system;
    // The recording lambdas refer to `calls` and `system`, which are declared before `journal` and
    // so outlive its use of them. O_DIRECTORY is what tells the folder's open from the
    // temporary's.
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
        // rename replaces a file in one step only within one file system, so the temporary must be
        // made in the same folder as the file it becomes.
        EXPECT_EQ(fs::path(from).parent_path(), fs::path(to).parent_path());
        return system.rename(from, to);
    };
    ops.keep = [&](const std::string& file, std::string* reason) {
        calls.push_back("keep");
        // Reading the file from inside the call proves that the new text already stands under the
        // final name when the storage is asked to keep it.
        EXPECT_EQ(ReadWhole(file), "1,2,3,4,5,\n") << "kept before it was in place";
        return system.keep(file, reason);
    };
    records::ScopedFileOps journal(ops);
    EXPECT_TRUE(records::WriteFileAtomically(records::ItemsPath(), "1,2,3,4,5,\n"));
    // The first fsync is the temporary's and the second the folder's. Writes and closes are not
    // recorded, so their number and place are left open here.
    EXPECT_EQ(calls, (std::vector<std::string>{"open file", "fsync", "rename", "open folder",
                                               "fsync", "keep"}));
}

// A replacement keeps the old file's permission bits, also those the umask would take away and
// also behind a link; a new file gets 0666 less the umask.
TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionBits) {
    // With 027 a new file gets 0666 & ~027 = 0640. The same mask would cut the 0666 case down to
    // 0640 if the old bits were merely passed to open, so that case shows they are set explicitly.
    // The mask belongs to the whole process and has to be put back at the end; the checks in the
    // loop are EXPECTs, which do not leave the test early.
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
        test::ScopedGameFolders dir;
        fs::create_directory(SaveFolder());
        fs::create_directory(dir.path() / "kept");
        const std::string file =
            c.throughALink ? (dir.path() / "kept/souls.dat").string() : records::ItemsPath();
        // A relative link is resolved from the folder it lies in, here the save folder, hence the
        // step up before `kept`. In the case that is new behind a link, it points at nothing until
        // the write.
        if (c.throughALink) {
            fs::create_symlink("../kept/souls.dat", records::ItemsPath());
        }
        // The text goes in before the bits are set, since a file of mode 0444 could not normally
        // be opened for writing afterwards. fs::permissions is not subject to the umask, so 0666
        // really is 0666.
        if (c.before) {
            WriteWhole(file, "old\n");
            fs::permissions(file, *c.before);
        }
        // The read-only case succeeds too: a rename needs write permission on the folder, not on
        // the file it replaces.
        EXPECT_TRUE(records::WriteFileAtomically(records::ItemsPath(), "new\n"));
        EXPECT_EQ(ReadWhole(file), "new\n");
        EXPECT_EQ(fs::status(file).permissions(), c.after);
        EXPECT_EQ(fs::is_symlink(records::ItemsPath()), c.throughALink);
    }
    umask(umaskWas);
}

// The save folder is deliberately not created. The writer must report failure rather than make the
// folder itself, so the scratch folder stays empty.
TEST(AtomicFileTest, MissingFolderFailsWithoutCreatingAnything) {
    test::ScopedGameFolders dir;
    EXPECT_FALSE(records::WriteFileAtomically(records::StatsPath(), "x"));
    EXPECT_TRUE(FolderNames(dir.path()).empty());
}

// ---- Failed steps in the log, links, and temporaries left behind

// Captures stderr with the diagnostic log on.
class LogCapture {
public:
    // Google Test allows one stderr capture at a time, so every capture must be ended before the
    // next LogCapture begins.
    LogCapture() {
        setenv("ROWCRAFT_LOG", "1", 1);
        ::testing::internal::CaptureStderr();
    }
    // Ends the capture when the test left without calling Take, so that the variable and the
    // redirection do not spill into later tests.
    ~LogCapture() {
        if (!taken_) {
            Take();
        }
    }
    // Call this once only: it ends the capture, and there is nothing to fetch a second time.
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
        const char* logged;  // the step; the temporary beside the record follows it
    } cases[] = {
        {FailAt::Open, "creating "},
        {FailAt::Write, "writing "},
        {FailAt::ShortWriteThenError, "writing "},
        {FailAt::Fsync, "flushing "},
        {FailAt::Close, "closing "},
        {FailAt::Rename, "renaming "},
    };
    // Runs parallel to `cases`, entry for entry: the system's text for the errno that FailingOps
    // sets at that step. The three EIO cases share one text, so there the step name tells them
    // apart.
    const char* const reasons[] = {"Permission denied",  "No space left on device",
                                   "Input/output error", "Input/output error",
                                   "Input/output error", "Invalid cross-device link"};
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        test::ScopedGameFolders dir;
        fs::create_directory(SaveFolder());
        // The log names the temporary by its full path up to the varying end, as in "writing
        // <record>.tmp-".
        const std::string logged = cases[n].logged + records::StatsPath() + ".tmp-";
        LogCapture log;
        std::string failure;
        {
            records::ScopedFileOps failing(FailingOps(cases[n].point));
            records::WriteFileAtomically(records::StatsPath(), std::string(5000, 'x'), &failure);
        }
        const std::string text = log.Take();
        EXPECT_EQ(failure, reasons[n]);
        // rfind with position 0 matches only at the very start, so this line must be the first
        // thing logged. `failure` holds the bare reason, while the log wraps it as "save: <record>
        // not written: <step> <temporary> failed: <reason>".
        EXPECT_EQ(text.rfind("save: " + records::StatsPath() + " not written: ", 0), 0u) << text;
        EXPECT_NE(text.find(logged), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("failed: ") + reasons[n] + "\n"), std::string::npos)
            << text;
    }
}

// The link stays a link and its target gets the text; the temporary is made beside the target,
// whatever folder that is in.
TEST(AtomicFileTest, ALinkIsFollowedAndItsTargetReplaced) {
    const struct {
        const char* name;
        // link -> target; links are named from the scratch folder
        std::vector<std::pair<std::string, std::string>> links;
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
        test::ScopedGameFolders dir;
        fs::create_directory(SaveFolder());
        fs::create_directory(dir.path() / "kept");
        const fs::path target = dir.path() / c.target;
        if (c.targetExists) {
            WriteWhole(target, "old\n");
        }
        for (const auto& [link, to] : c.links) {
            // "@/" stands for the scratch folder, whose path is not known when the table is
            // written. substr(2) drops both characters, because joining a path that still began
            // with a slash would discard the scratch folder.
            fs::create_symlink(to[0] == '@' ? (dir.path() / to.substr(2)).string() : to,
                               dir.path() / link);
        }
        ASSERT_TRUE(records::WriteFileAtomically(records::ItemsPath(), "new\n"));
        EXPECT_EQ(ReadWhole(target), "new\n");
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
        }
        // One name only: the target itself, with no temporary left beside it. In the dangling case
        // the file has been created where the link points.
        EXPECT_EQ(FolderNames(dir.path() / "kept"),
                  std::vector<std::string>{fs::path(c.target).filename()});
    }
}

// The storage that keeps the files past the program (a web page's) is handed the file behind the
// links once it is in place, and only then; when it refuses, the write fails with its reason, so
// that the save is told as not saved.
TEST(AtomicFileTest, AStorageThatRefusesToKeepTheFileFailsTheWrite) {
    const struct {
        const char* name;
        bool linked;
        bool refuses;
        bool earlierStepFails;
    } cases[] = {
        {"kept", false, false, false},
        {"refused", false, true, false},
        {"refused behind a link", true, true, false},
        {"not asked after a failed step", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedGameFolders dir;
        fs::create_directory(SaveFolder());
        const fs::path kept = dir.path() / "souls.dat";
        if (c.linked) {
            fs::create_symlink(kept, records::ItemsPath());
        }
        const std::string file = c.linked ? kept.string() : records::ItemsPath();
        std::vector<std::string> asked;
        // Starts from a failing rename and puts the real one back unless the case wants an earlier
        // step to fail. Rename is the last step before the file is in place, so it is the closest
        // a write can come without reaching `keep`.
        records::FileOps ops = FailingOps(FailAt::Rename);
        if (!c.earlierStepFails) {
            ops.rename = records::SystemFileOps().rename;
        }
        ops.keep = [&](const std::string& path, std::string* reason) {
            // The reason is filled in even when the answer is yes; the return value alone decides
            // whether the write counts as failed.
            asked.push_back(path);
            *reason = "QuotaExceededError: the storage is full";
            return !c.refuses;
        };
        LogCapture log;
        std::string failure;
        bool written = false;
        {
            records::ScopedFileOps refusing(ops);
            written = records::WriteFileAtomically(records::ItemsPath(), "1,2,3,4,5,\n", &failure);
        }
        const std::string text = log.Take();
        EXPECT_EQ(written, !c.refuses && !c.earlierStepFails);
        // `keep` is asked exactly once, with the path behind the link rather than the link's own,
        // and not at all when the rename failed.
        EXPECT_EQ(asked,
                  c.earlierStepFails ? std::vector<std::string>{} : std::vector<std::string>{file});
        if (c.refuses) {
            EXPECT_EQ(failure, "QuotaExceededError: the storage is full");
            EXPECT_NE(text.find("save: " + records::ItemsPath() +
                                " not kept: QuotaExceededError: the storage is full\n"),
                      std::string::npos)
                << text;
        }
    }
}

TEST(AtomicFileTest, LinksThatGoRoundFailAndAreLogged) {
    test::ScopedGameFolders dir;
    fs::create_directory(SaveFolder());
    // The two links point at each other, so following them never reaches a file. The writer must
    // give up with the system's reason and leave both links as they were, with no temporary beside
    // them.
    fs::create_symlink("b.dat", SavePath("a.dat"));
    fs::create_symlink("a.dat", SavePath("b.dat"));
    LogCapture log;
    EXPECT_FALSE(records::WriteFileAtomically(SavePath("a.dat"), "x"));
    EXPECT_NE(log.Take().find("Too many levels of symbolic links"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(SavePath("a.dat")));
    EXPECT_EQ(FolderNames(SaveFolder()).size(), 2u);
}

TEST(AtomicFileTest, OnlyTheWritersOwnTemporariesAreRemoved) {
    test::ScopedGameFolders dir;
    fs::create_directory(SaveFolder());
    // All three have the full shape: a name, ".tmp-", digits, a dash, digits, and then the end.
    for (const char* name : {"items.dat.tmp-123-0", "stats.dat.tmp-9-17", "x.tmp-1-2"}) {
        WriteWhole(fs::path(SaveFolder()) / name, "left behind");
    }
    // Each of these misses the shape in one place: no name in front, a number missing, a letter
    // where digits belong, or more text after the second number. Plain records are here as well.
    const std::vector<std::string> kept = {
        ".tmp-1-2",          "items.dat",       "items.dat.tmp-1-",  "items.dat.tmp--1",
        "items.dat.tmp-1-x", "items.dat.tmp-a", "notes.tmp-1-2.txt", "stats.dat.tmp-1"};
    for (const std::string& name : kept) {
        WriteWhole(fs::path(SaveFolder()) / name, "kept");
    }
    // The names fit, but a folder and a link are not regular files and must stay. The link leads
    // to an existing file, so a check that followed it would wrongly take it for a leftover.
    fs::create_directory(SavePath("folder.tmp-1-2"));
    fs::create_symlink("../elsewhere.dat", SavePath("link.tmp-3-4"));
    WriteWhole(dir.path() / "elsewhere.dat", "kept");

    EXPECT_EQ(records::RemoveLeftTemporaries(SaveFolder()), 3);
    std::vector<std::string> left = FolderNames(SaveFolder());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("folder.tmp-1-2");
    expected.push_back("link.tmp-3-4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(ReadWhole(dir.path() / "elsewhere.dat"), "kept");
}

// Beside a link's target only that file's own temporaries go; a file that is no link has none
// elsewhere.
TEST(AtomicFileTest, LeftoversBesideALinksTargetAreThatFilesOwnOnly) {
    test::ScopedGameFolders dir;
    fs::create_directory(SaveFolder());
    fs::create_directory(dir.path() / "kept");
    fs::create_symlink("../kept/souls.dat", records::ItemsPath());
    WriteWhole(records::StatsPath(), "highscore=1\n");
    // Only the first two are leftovers of souls.dat. "my souls.dat.tmp-1-0" merely ends like one,
    // so the name has to be compared from its start.
    for (const char* name : {"souls.dat.tmp-1-0", "souls.dat.tmp-42-7", "other.dat.tmp-1-0",
                             "souls.dat.tmp-1-x", "my souls.dat.tmp-1-0", "souls.dat"}) {
        WriteWhole(dir.path() / "kept" / name, "x");
    }
    WriteWhole(SavePath("stats.dat.tmp-1-0"), "x");
    // stats.dat is an ordinary file, so this call finds nothing to do and leaves even the leftover
    // lying beside it.
    EXPECT_EQ(records::RemoveLeftTemporariesBehindLinks(records::StatsPath()), 0);
    EXPECT_EQ(records::RemoveLeftTemporariesBehindLinks(records::ItemsPath()), 2);
    std::vector<std::string> left = FolderNames(dir.path() / "kept");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"my souls.dat.tmp-1-0", "other.dat.tmp-1-0",
                                              "souls.dat", "souls.dat.tmp-1-x"}));
    EXPECT_TRUE(fs::exists(SavePath("stats.dat.tmp-1-0"))) << "the folder sweep's, not this one's";
}

}  // namespace
