// The command line: what each set of words asks for, and the real executable answering help, the
// version, a check and a bad option or folder without making a folder or opening a window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Spawn.h"
#include "TestSupport.h"
#include "app/CommandLine.h"

namespace fs = std::filesystem;

namespace {

using Action = CommandLine::Action;

// When several words compete, help beats version, version beats check, and a bad word beats them
// all, even when it comes after --help.
TEST(CommandLineTest, EachSetOfWordsAsksForWhatItSays) {
    const struct {
        std::vector<std::string> words;
        Action action;
        // Empty means the words said nothing about the window, which differs from false, the
        // answer to --windowed.
        std::optional<bool> fullscreen;
        std::optional<std::string> res;
        std::optional<std::string> save;
        std::string error;
    } cases[] = {
        {{}, Action::Play, {}, {}, {}, ""},
        {{"--help"}, Action::ShowHelp, {}, {}, {}, ""},
        {{"-h"}, Action::ShowHelp, {}, {}, {}, ""},
        {{"--version"}, Action::ShowVersion, {}, {}, {}, ""},
        {{"--version", "--help"}, Action::ShowHelp, {}, {}, {}, ""},
        {{"--check"}, Action::Check, {}, {}, {}, ""},
        {{"--check", "--version"}, Action::ShowVersion, {}, {}, {}, ""},
        {{"--fullscreen"}, Action::Play, true, {}, {}, ""},
        {{"--fullscreen", "--windowed"}, Action::Play, false, {}, {}, ""},
        {{"--res", "/usr/share/rowcraft/res", "--save", "my saves"},
         Action::Play,
         {},
         "/usr/share/rowcraft/res",
         "my saves",
         ""},
        // A launcher's defaults come first; the player's words after them win.
        {{"--save", "a", "--save", "b"}, Action::Play, {}, {}, "b", ""},
        {{"--res"}, Action::Refuse, {}, {}, {}, "--res needs a folder"},
        {{"--save", ""}, Action::Refuse, {}, {}, {}, "--save needs a folder"},
        {{"--bogus"}, Action::Refuse, {}, {}, {}, "unknown option: --bogus"},
        {{"--help", "--bogus"}, Action::Refuse, {}, {}, {}, "unknown option: --bogus"},
        {{"save"}, Action::Refuse, {}, {}, {}, "unknown option: save"},
    };
    for (const auto& c : cases) {
        std::string said;
        for (const std::string& word : c.words) {
            // Brackets keep empty words and words with spaces readable in a failure: --save with
            // an empty name prints as [--save][].
            said += "[" + word + "]";
        }
        SCOPED_TRACE(said);
        const CommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.fullscreen, c.fullscreen);
        EXPECT_EQ(line.error, c.error);
        // Folders are compared only for a run that would play, so the table does not pin down what
        // the parser leaves in them after a refusal or a request for help.
        if (c.action == Action::Play) {
            EXPECT_EQ(line.resFolder, c.res);
            EXPECT_EQ(line.saveFolder, c.save);
        }
    }
}

// Passed to RefuseMissingFolders as its folder check, so the outcome depends on these two paths
// and not on the disk of the machine running the test.
bool IsKnownFolder(const std::string& path) {
    return path == "/usr/share/rowcraft/res" || path == "/home/p/saves";
}

// Only the folders that would be used are asked about, and only when the game would play.
TEST(CommandLineTest, AFolderThatIsNotThereIsRefused) {
    // A check has its folders looked up just as play does, while help and version answer even when
    // a folder is missing.
    const struct {
        std::vector<std::string> words;
        Action action;
        std::string error;
    } cases[] = {
        {{"--res", "/usr/share/rowcraft/res", "--save", "/home/p/saves"}, Action::Play, ""},
        {{"--res", "/nonexistent"}, Action::Refuse, "--res names no folder: /nonexistent"},
        {{"--save", "/home/p/savse"}, Action::Refuse, "--save names no folder: /home/p/savse"},
        {{"--check", "--save", "/tmp/x"}, Action::Refuse, "--save names no folder: /tmp/x"},
        {{"--check", "--save", "/home/p/saves"}, Action::Check, ""},
        // A launcher's default that is not there yet gives way to the player's own.
        {{"--save", "/not/made/yet", "--save", "/home/p/saves"}, Action::Play, ""},
        {{"--save", "/nonexistent", "--help"}, Action::ShowHelp, ""},
        {{"--res", "/nonexistent", "--version"}, Action::ShowVersion, ""},
    };
    for (const auto& c : cases) {
        // Taking the last word needs at least one, so this table cannot hold an empty row as the
        // one above does.
        SCOPED_TRACE(c.words.back());
        CommandLine line = ParseCommandLine(c.words);
        // Changes the parsed line in place: --res /nonexistent parses as Play and becomes Refuse,
        // with its error text, only here.
        RefuseMissingFolders(line, IsKnownFolder);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
    }
}

struct Answer {
    // Stays -1 when the program could not be started, could not be waited for or was ended by a
    // signal, so it matches no expected exit code.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The real executable in an empty folder, with a display it must not open.
Answer RunTheGame(const fs::path& dir, const std::vector<std::string>& words) {
    std::vector<std::string> argv = {ROWCRAFT_EXECUTABLE};
    argv.insert(argv.end(), words.begin(), words.end());
    // The working folder is the scratch folder, so a relative name such as "elsewhere" is resolved
    // there. SDL is held to X11 with a display that does not exist, so no window can open even on
    // a desktop.
    const pid_t pid = test::Spawn(
        argv, {.workDir = dir,
               .stdinPath = "/dev/null",
               .stdoutPath = (dir / "out.txt").string(),
               .stderrPath = (dir / "err.txt").string(),
               .setEnv = {{"DISPLAY", ":no-such-display"}, {"SDL_VIDEODRIVER", "x11"}}});
    Answer answer;
    int status = 0;
    // The pid is tested first because waitpid given -1 would wait for any child. The wait has no
    // deadline, so this helper suits only words that make the program end by itself.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        answer.exitCode = WEXITSTATUS(status);
    }
    // Read only after the wait, when the program has finished writing.
    answer.out = test::ReadWhole(dir / "out.txt");
    answer.err = test::ReadWhole(dir / "err.txt");
    // Removed so that the next case starts in an empty folder and cannot read this one's output.
    fs::remove(dir / "out.txt");
    fs::remove(dir / "err.txt");
    return answer;
}

TEST(CommandLineRunTest, HelpVersionAndBadWordsAnswerWithoutMakingAFolderOrOpeningAWindow) {
    const test::ScratchFolder scratch({.prefix = "rowcraft-command-line"});
    const fs::path& dir = scratch.path();
    // Exit code 0 goes with an answered request and 2 with refused words; a refusal writes to
    // stderr only, the message first and the usage after it.
    const struct {
        std::vector<std::string> words;
        int exitCode;
        const char* outHas;  // nullptr: nothing on stdout
        const char* errHas;  // nullptr: nothing on stderr
    } cases[] = {
        {{"--help"}, 0, "Usage: rowcraft [OPTION]...", nullptr},
        {{"--version"}, 0, "rowcraft 0.", nullptr},
        {{"--save", "elsewhere", "--help"}, 0, "--save DIR", nullptr},
        {{"--bogus"}, 2, nullptr, "rowcraft: unknown option: --bogus\nUsage: rowcraft"},
        {{"--res"}, 2, nullptr, "rowcraft: --res needs a folder\nUsage: rowcraft"},
        {{"--res", "/no/such/folder"},
         2,
         nullptr,
         "rowcraft: --res names no folder: /no/such/folder\nUsage: rowcraft"},
        {{"--save", "elsewhere"},
         2,
         nullptr,
         "rowcraft: --save names no folder: elsewhere\nUsage: rowcraft"},
        {{"--check"}, 0, nullptr, nullptr},
        {{"--check", "--save", "elsewhere"}, 2, nullptr, "rowcraft: --save names no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front());
        const Answer answer = RunTheGame(dir, c.words);
        EXPECT_EQ(answer.exitCode, c.exitCode) << answer.err;
        if (c.outHas == nullptr) {
            EXPECT_EQ(answer.out, "");
        } else {
            // The text may stand anywhere in stdout, since --save DIR comes from the middle of the
            // help.
            EXPECT_NE(answer.out.find(c.outHas), std::string::npos) << answer.out;
        }
        if (c.errHas == nullptr) {
            EXPECT_EQ(answer.err, "");
        } else {
            // Searching backwards from position 0 can match only at the very start, so nothing may
            // be printed ahead of the error message.
            EXPECT_EQ(answer.err.rfind(c.errHas, 0), 0u) << answer.err;
        }
        // The folder is shared by all cases and checked after each one, so the first failing trace
        // names the words that made a folder.
        EXPECT_FALSE(fs::exists(dir / "save"));
        EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    }
}

// A player's own folders: the game reads the data and keeps its saves there, and makes nothing
// where it was started.
TEST(CommandLineRunTest, ResAndSaveNameTheFoldersTheGameUses) {
    const test::ScratchFolder scratch({.prefix = "rowcraft-command-line"});
    const fs::path& dir = scratch.path();
    // The space in the name shows that the path arrives as one word and is not split.
    const fs::path saves = dir / "my saves";
    fs::create_directory(saves);  // a folder named on the command line must be there
    // The dummy SDL drivers let the game really start and run with no screen or sound device.
    const pid_t pid =
        test::Spawn({ROWCRAFT_EXECUTABLE, "--res", (test::SourceDir() / "res").string(), "--save",
                     saves.string()},
                    {.workDir = dir,
                     .stdinPath = "/dev/null",
                     .stdoutPath = "/dev/null",
                     .stderrPath = (dir / "err.txt").string(),
                     .setEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}});
    // Must hold before the kill below: a pid of -1 there would signal every process the user may
    // signal.
    ASSERT_GT(pid, 0);
    // The deadline only stops a start that never comes from hanging the test.
    for (int n = 0; n < 600 && !fs::exists(saves / "lock"); ++n) {
        usleep(100000);
    }
    // Sent even if the deadline ran out, so the wait below has a process that was told to stop.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The default action of SIGTERM ends a process by signal, which would fail here; the game has
    // to catch it and exit normally with 0.
    ASSERT_TRUE(WIFEXITED(status)) << test::ReadWhole(dir / "err.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::ReadWhole(dir / "err.txt");
    // Looked for after the exit, so a file written only while shutting down counts as well.
    EXPECT_TRUE(fs::exists(saves / "items.dat"));
    EXPECT_FALSE(fs::exists(dir / "save"));
    EXPECT_EQ(test::ReadWhole(dir / "err.txt").find("OOPS"), std::string::npos);
}

}  // namespace
