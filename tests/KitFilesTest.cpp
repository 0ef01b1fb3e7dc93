/*
 * Exercises the file helpers on real files in a scratch folder: name matching, folder listing,
 * path kinds, folder creation and bounded asset reads. The wildcard matcher is tested alone first,
 * since the listing filters names by such patterns. The asset tests then put things that are not
 * ordinary files at the asset's path and require a quick refusal from both the buffer reader and
 * the stream opener.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FifoSupport.h"
#include "TestSupport.h"
#include "kit/Files.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WildcardTest, StarAndQuestionMarkIgnoringLetterCase) {
    // A star may match nothing, so "*.png" accepts ".png", while a question mark needs exactly one
    // character. The pattern must cover the whole name, which rules out "rock.png.bak". The long
    // row of stars before a missing b would take a matcher that tries every split an enormous
    // time.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.png", "rock.png", true},
        {"*.png", "Rock.PNG", true},
        {"*.png", "rock.png.bak", false},
        {"*.png", "rockpng", false},
        {"*.png", ".png", true},
        {"*.wav", "rock.png", false},
        {"?ock.png", "rock.png", true},
        {"?ock.png", "ock.png", false},
        {"*", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"**.png", "x.png", true},
        {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::WildcardMatch(c.pattern, c.name), c.matches)
            << c.pattern << " vs " << c.name;
    }
}

class KitFilesTest : public ::testing::Test {
protected:
    // `name` inside the scratch folder.
    std::string At(const std::string& name) const { return (dir.path() / name).string(); }

    test::ScratchFolder dir;
};

TEST_F(KitFilesTest, ListFolderFiltersAndSortsByName) {
    // A folder with a picture's name: the filter looks at the name alone, and isFolder tells the
    // two apart.
    fs::create_directories(At("pics/b.png"));
    WriteBytes(At("pics/c.png"), "x");
    WriteBytes(At("pics/A.PNG"), "x");
    WriteBytes(At("pics/notes.txt"), "x");
    fs::create_directories(At("pics/old"));

    const std::vector<kit::FolderEntry> entries = kit::ListFolder(At("pics"), "*.png");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A.PNG");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, "b.png");
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(entries[2].name, "c.png");

    const std::vector<kit::FolderEntry> all = kit::ListFolder(At("pics"), "*");
    // The three matches plus notes.txt and old; the "." and ".." entries must be left out.
    ASSERT_EQ(all.size(), 5u);
    for (const kit::FolderEntry& entry : all) {
        EXPECT_NE(entry.name, ".");
        EXPECT_NE(entry.name, "..");
    }
    EXPECT_TRUE(kit::ListFolder(At("missing"), "*").empty());
    // Listing a file gives the same empty result as a missing folder, not an error.
    EXPECT_TRUE(kit::ListFolder(At("pics/c.png"), "*").empty());
}

TEST_F(KitFilesTest, PathKindsAndMakingFolders) {
    WriteBytes(At("file"), "x");
    EXPECT_EQ(kit::GetPathKind(At("file")), kit::PathKind::File);
    EXPECT_EQ(kit::GetPathKind(At(".")), kit::PathKind::Folder);
    EXPECT_EQ(kit::GetPathKind(At("nothing")), kit::PathKind::Missing);
    EXPECT_EQ(kit::GetPathKind(""), kit::PathKind::Missing);

    EXPECT_TRUE(kit::MakeFolder(At("save")));
    EXPECT_TRUE(kit::MakeFolder(At("save"))) << "an existing folder is not a failure";
    EXPECT_EQ(kit::GetPathKind(At("save")), kit::PathKind::Folder);
    EXPECT_FALSE(kit::MakeFolder(At("file"))) << "a file is in the way";
    // Only the last folder of a path is made, so missing parents are a failure.
    EXPECT_FALSE(kit::MakeFolder(At("no/such/parent")));
}

TEST_F(KitFilesTest, ExecutableFolderHoldsTheRunningProgram) {
    const std::string folder = kit::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    // The closing slash lets callers append a file name directly.
    EXPECT_EQ(folder.back(), '/');
    // On Linux, /proc/self/exe links to the running program, which gives its file name
    // independently of the kit.
    EXPECT_TRUE(fs::exists(fs::path(folder) / fs::read_symlink("/proc/self/exe").filename()));
}

// Things in an asset's place that are no asset file: each must be refused at once, without
// waiting on it or reading it to its (possibly never coming) end.
struct NoAssetFile {
    const char* name;
    std::function<void(const fs::path&)> make;
};

const NoAssetFile kNoAssetFiles[] = {
    {"FIFO", [](const fs::path& path) { ASSERT_TRUE(test::MakeFifo(path)); }},
    {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"folder", [](const fs::path& path) { fs::create_directory(path); }},
    {"sparse file one byte over the cap",
     [](const fs::path& path) {
         // truncate needs an existing file. It then extends the length to one byte over the cap
         // without storing the data, so the case costs almost no disk space.
         WriteBytes(path, "");
         ASSERT_EQ(truncate(path.c_str(), off_t(kit::kMaxAssetBytes) + 1), 0);
     }},
    {"missing", [](const fs::path&) {}},
};

TEST_F(KitFilesTest, AssetReadsRefuseWhatIsNoAssetFileWithoutBlocking) {
    for (const NoAssetFile& c : kNoAssetFiles) {
        SCOPED_TRACE(c.name);
        const fs::path path = At("asset");
        c.make(path);
        // Set up after the path is made and before the reads, so that a read that blocks on the
        // FIFO can be freed and reported instead of hanging the test run.
        test::FifoGuard guard(path);

        std::vector<unsigned char> bytes{1, 2, 3};
        EXPECT_FALSE(kit::ReadAssetFile(path, &bytes));
        EXPECT_EQ(bytes.size(), 3u) << "a refused read leaves the buffer alone";
        std::FILE* stream = kit::OpenAssetStream(path);
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) {
            std::fclose(stream);
        }

        EXPECT_FALSE(guard.FreedAReader()) << "a reader waited on the FIFO";
        // Every case uses the same name, so it must be free again. remove_all also handles a
        // folder, removes a link and not its target, and accepts a missing path.
        fs::remove_all(path);
    }
}

TEST_F(KitFilesTest, AssetReadsTakeFilesUpToTheirCapWhole) {
    const std::string bytes = "\x89PNG\r\n\0" + std::string(990, 'p');
    WriteBytes(At("asset"), bytes);
    std::vector<unsigned char> read;
    // The cap is inclusive: a limit equal to the size succeeds, one byte less is refused.
    ASSERT_TRUE(kit::ReadAssetFile(At("asset"), &read, bytes.size()));
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    EXPECT_FALSE(kit::ReadAssetFile(At("asset"), &read, bytes.size() - 1));

    WriteBytes(At("empty"), "");
    // An empty file is a success, and the buffer must lose the bytes of the earlier read.
    ASSERT_TRUE(kit::ReadAssetFile(At("empty"), &read));
    EXPECT_TRUE(read.empty());

    // Through a link to a file, as installed data is reached.
    fs::create_symlink("asset", At("linked"));  // beside the file it names
    ASSERT_TRUE(kit::ReadAssetFile(At("linked"), &read));
    EXPECT_EQ(read.size(), bytes.size());
}

}  // namespace
