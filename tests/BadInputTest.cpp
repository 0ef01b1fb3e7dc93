// The real executable, started headless on broken files and in hostile surroundings: one table
// row per fault, each saying how the run must end, what stderr must (or must not) say, and which
// earlier save data must survive it. Every run must also end soon after SIGTERM and stay within
// a memory limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "FifoSupport.h"
#include "GameFolders.h"
#include "ProcessSupport.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "base/InputState.h"
#include "kit/Kit.h"
#include "kit/TestHooks.h"
#include "world/Player.h"
#include "world/WorldState.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Souls far ahead of any boat of a short run, so their fields other than age stay as they are.
const char* const kEarlierItems =
    "1000000.000000000000,300.000000000000,0,125,1.500000000000,\n"
    "2000000.000000000000,412.250000000000,1,3600,3.400000000000,\n"
    "3000000.500000000000,250.000000000000,0,7,1.000000000000,\n";
const char* const kEarlierStats = "highscore=80000.000000000000\n";
const char* const kBoxCaption = "Error!!";

// How soon a run must end after SIGTERM, and the most memory it may ever hold. A quit ends the
// run within a pass and its last saves; the grace only tells that from a run that waits out a
// timeout or a retry first, with room for a busy machine, where the last saves alone took over
// 2 s under a load of 9 on two cores.
constexpr auto kSigtermGrace = 10000ms * test::kSanitizerFactor;
constexpr long kMemoryLimitKb = 300L * 1024 * test::kSanitizerFactor;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that are no file format at all, with `lines` line ends spread through them.
std::string Garbage(std::size_t size, int lines = 0, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
        if (byte == '\n') {
            byte = 'x';
        }
    }
    for (int n = 1; n <= lines; ++n) {
        bytes[size * n / (lines + 1)] = '\n';
    }
    return bytes;
}

// Speed and health souls of the given value across the sea just ahead of the first boat.
constexpr int kSoulsOnThePath = 19 * 21;
std::string SoulsOnThePath(const std::string& value) {
    std::string text;
    for (int x = 100; x <= 1000; x += 50) {
        for (int y = 300; y <= 500; y += 10) {
            text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(y / 10 % 2) +
                    ",0," + value + ",\n";
        }
    }
    return text;
}

std::string Repeat(const std::string& line, int count) {
    std::string text;
    text.reserve(line.size() * count);
    for (int n = 0; n < count; ++n) {
        text += line;
    }
    return text;
}

// ./res as a tree of links to the repository's files, so that one file can be swapped.
void MirrorRes(const fs::path& dir) {
    const fs::path source = test::SourceDir() / "res";
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path target = dir / "res" / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::create_symlink(entry.path(), target);
        }
    }
}

// A scratch folder with ./res and the earlier saves, usable by the player the run is for.
void PrepareSaveFolder(const fs::path& d) {
    MirrorRes(d);
    fs::create_directory(d / "save");
    WriteFile(d / "save/items.dat", kEarlierItems);
    WriteFile(d / "save/stats.dat", kEarlierStats);
}

std::string Truncated(const char* resFile) {
    const std::string whole = test::ReadFile(test::SourceDir() / "res" / resFile);
    return whole.substr(0, whole.size() / 2);
}

enum class Ending {
    RunsAndSaves,        // keeps running until SIGTERM, then exits 0 having written the souls
    RunsWithoutSave,     // the same, but there is no save folder to write to
    RefusesToStart,      // exits by itself at once with 255
    LosesItsDisplay,     // runs in a window on an X server of its own, which is then killed
    LosesItsCompositor,  // the same on a Wayland compositor of its own (nested in an X server)
};

struct BadInput {
    std::string name;
    std::function<void(const fs::path& dir)> prepare;
    Ending ending;
    const char* stderrMustHave;  // nullptr: no error box at all
    // Least number of lines of items.dat after the run (a boat lost adds one); -1: the three
    // earlier souls.
    int soulsAfter;
    std::map<std::string, std::string> env = test::HeadlessEnv();
    // Given: the run has the diagnostic log on, and it must say this.
    std::string logMustHave{};
    // Sent one by one once the frame loop runs; none of them may end the game.
    std::vector<int> harmlessSignals = {};
    // What ends a run that keeps running.
    int quitSignal = SIGTERM;
    // items.dat must have been replaced by the exit write (a new file, not the earlier one).
    bool exitWriteShown = false;
};

void PrintTo(const BadInput& row, std::ostream* out) {
    *out << row.name;
}

void Replace(const fs::path& dir, const char* resFile, const std::string& bytes) {
    WriteFile(dir / "res" / resFile, bytes);
}

std::string BigEndian32(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian32(std::uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A 1 MB PNG whose header declares `side` x `side` RGBA pixels.
std::string PngDeclaring(std::uint32_t side) {
    const std::string header =
        BigEndian32(side) + BigEndian32(side) + std::string("\x08\x06\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + PngChunk("IDAT", Garbage(1 << 20)) +
           PngChunk("IEND", "");
}

// A valid MIDI file of `notes` note-ons and -offs all at tick 0: a piece no synthesiser can play
// in one block.
std::string DenseMidi(std::uint32_t notes) {
    std::string events = std::string("\x00\x90\x3C\x40", 4);
    for (std::uint32_t n = 1; n < 2 * notes; ++n) {
        events += std::string("\x00\x3C", 2) + (n % 2 == 0 ? '\x40' : '\x00');
    }
    events += std::string("\x00\xFF\x2F\x00", 4);
    const std::string header = std::string("\x00\x00\x00\x01\x00\x60", 6);
    return "MThd" + BigEndian32(6) + header + "MTrk" + BigEndian32(std::uint32_t(events.size())) +
           events;
}

void LinkToDevZero(const fs::path& dir, const char* resFile) {
    fs::remove(dir / "res" / resFile);
    fs::create_symlink("/dev/zero", dir / "res" / resFile);
}

void MakeFifo(const fs::path& dir, const char* resFile) {
    ASSERT_TRUE(test::MakeFifo(dir / "res" / resFile));
}

// A file of res/ that is no file to read (made by `make`): the log names it.
BadInput NotAFile(std::string name, void (*make)(const fs::path&, const char*), const char* resFile,
                  const char* stderrMustHave) {
    return {std::move(name),
            [make, resFile](const fs::path& d) { make(d, resFile); },
            Ending::RunsAndSaves,
            stderrMustHave,
            -1,
            test::HeadlessEnv(),
            "./res/" + std::string(resFile) + ": not a regular file"};
}

// Nothing broken: `harmless` signals come first, then `quit` ends the run, which must still
// write the souls on its way out.
BadInput EndedBySignal(std::string name, std::vector<int> harmless, int quit) {
    BadInput row{std::move(name), [](const fs::path&) {}, Ending::RunsAndSaves, nullptr, -1};
    row.harmlessSignals = std::move(harmless);
    row.quitSignal = quit;
    row.exitWriteShown = true;
    return row;
}

// The screen the game runs on goes away under it; the souls are still written.
BadInput LosesItsScreen(std::string name, Ending ending, const char* stderrMustHave) {
    BadInput row{std::move(name),
                 [](const fs::path&) {},
                 ending,
                 stderrMustHave,
                 -1,
                 {{"SDL_AUDIODRIVER", "dummy"}}};
    row.exitWriteShown = true;
    return row;
}

std::vector<BadInput> Cases() {
    const char* const bgmMissing = "BGM ID: 「2」 はリスト上に存在しない！";
    std::vector<BadInput> cases = {
        {"ItemsBinaryGarbage",
         [](const fs::path& d) { WriteFile(d / "save/items.dat", Garbage(4096, 20)); },
         Ending::RunsAndSaves, nullptr, 21},
        {"ItemsOneLineOf10MB",
         [](const fs::path& d) { WriteFile(d / "save/items.dat", Repeat("1.5,", 2500000)); },
         Ending::RunsAndSaves, nullptr, 1},
        {"ItemsHugeAndNegativeNumbers",
         [](const fs::path& d) {
             WriteFile(d / "save/items.dat",
                       "1e308,1e308,2147483647,2147483647,1e308,\n"
                       "-1e308,-1e308,-2147483648,-2147483648,-1e308,\n"
                       "1e400,-1e400,99999999999,-99999999999,1e400,\n"
                       "-5000,-300,-7,-1,-2.5,\n"
                       "nan,inf,-inf,0x10,infinity,\n");
         },
         Ending::RunsAndSaves, nullptr, 5},
        {"Items100000Lines",
         [](const fs::path& d) {
             WriteFile(
                 d / "save/items.dat",
                 Repeat("5000000.000000000000,300.000000000000,1,10,2.000000000000,\n", 100000));
         },
         Ending::RunsAndSaves, nullptr, 100000},
        {"ItemsHugeBonusesOnTheBoatsPath",
         [](const fs::path& d) { WriteFile(d / "save/items.dat", SoulsOnThePath("1e308")); },
         Ending::RunsAndSaves, nullptr, kSoulsOnThePath},
        {"ItemsNegativeBonusesOnTheBoatsPath",
         [](const fs::path& d) { WriteFile(d / "save/items.dat", SoulsOnThePath("-1e308")); },
         Ending::RunsAndSaves, nullptr, kSoulsOnThePath},
        {"StatsGarbage",
         [](const fs::path& d) { WriteFile(d / "save/stats.dat", Garbage(2048, 5)); },
         Ending::RunsAndSaves, nullptr, -1},
        {"StatsEmpty", [](const fs::path& d) { WriteFile(d / "save/stats.dat", ""); },
         Ending::RunsAndSaves, nullptr, -1},
        {"SoundGarbage", [](const fs::path& d) { Replace(d, "se/splash.wav", Garbage(3000)); },
         Ending::RunsAndSaves, nullptr, -1},
        {"MidiGarbage",
         [](const fs::path& d) { Replace(d, "bgm/seaward.mid", "MThd" + Garbage(500)); },
         Ending::RunsAndSaves, bgmMissing, -1},
        {"MusicListLfOnly",
         [](const fs::path& d) { Replace(d, "bgm/list.ini", "2\tseaward\n3\tseaward\n"); },
         Ending::RunsAndSaves, bgmMissing, -1},
        {"MusicListIdsOutOfRange",
         [](const fs::path& d) {
             Replace(d, "bgm/list.ini",
                     "256\tseaward\r\n-1\tseaward\r\n99999999999999999999\tseaward\r\n"
                     "2\tseaward\r\n");
         },
         Ending::RunsAndSaves, nullptr, -1},
        {"MusicListOnlyIdsOutOfRange",
         [](const fs::path& d) { Replace(d, "bgm/list.ini", "258\tseaward\r\n-254\tseaward\r\n"); },
         Ending::RunsAndSaves, bgmMissing, -1},
        {"FontMissing", [](const fs::path& d) { fs::remove(d / "res/font/Mplus1-SemiBold.otf"); },
         Ending::RunsAndSaves, nullptr, -1},
        {"FontGarbage",
         [](const fs::path& d) { Replace(d, "font/Mplus1-SemiBold.otf", Garbage(10000)); },
         Ending::RunsAndSaves, nullptr, -1},
        {"SaveIsAFile",
         [](const fs::path& d) {
             fs::remove_all(d / "save");
             WriteFile(d / "save", "precious");
         },
         Ending::RunsWithoutSave, "セーブデータのフォルダの作成に失敗しました", 0},
        {"SaveIsAFileAndTheErrorSoundIsGarbage",
         [](const fs::path& d) {
             fs::remove_all(d / "save");
             WriteFile(d / "save", "precious");
             Replace(d, "sound/error.wav", Garbage(2000));
         },
         Ending::RunsWithoutSave, "セーブデータのフォルダの作成に失敗しました", 0},
        {"AudioDriverThatDoesNotExist",
         [](const fs::path&) {},
         Ending::RunsAndSaves,
         nullptr,
         -1,
         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "nosuchdriver"}}},
        {"NoDisplay",
         [](const fs::path&) {},
         Ending::RefusesToStart,
         "DXライブラリ の初期化に失敗しました！",
         -1,
         {}},

        // Asset files that never end, wait for a writer, claim too much, or lead back to their
        // own folder.
        // Music that would keep the synthesiser busy, or a piece that waits for a writer.
        {"MidiDenseAtTickZero",
         [](const fs::path& d) { Replace(d, "bgm/seaward.mid", DenseMidi(1000000)); },
         Ending::RunsAndSaves, nullptr, -1},
        {"MidiIsAFifo", [](const fs::path& d) { MakeFifo(d, "bgm/seaward.mid"); },
         Ending::RunsAndSaves, bgmMissing, -1},
        NotAFile("MusicListIsDevZero", LinkToDevZero, "bgm/list.ini", bgmMissing),
        NotAFile("MusicListIsAFifo", MakeFifo, "bgm/list.ini", bgmMissing),
        NotAFile("SoundIsDevZero", LinkToDevZero, "se/ballhit.wav", nullptr),
        NotAFile("SoundIsAFifo", MakeFifo, "se/ballhit.wav", nullptr),
        NotAFile("PngIsAFifo", MakeFifo, "gui/rock.png", nullptr),
        NotAFile("FontIsAFifo", MakeFifo, "font/Mplus1-SemiBold.otf", nullptr),
        {"PngDeclaring16384Square",
         [](const fs::path& d) { Replace(d, "gui/rock.png", PngDeclaring(16384)); },
         Ending::RunsAndSaves, nullptr, -1, test::HeadlessEnv(),
         "PNG of 16384 x 16384 pixels refused"},
        {"GuiFolderLinksBackToItself",
         [](const fs::path& d) {
             fs::create_directory_symlink(".", d / "res/gui/again.png");
             fs::create_directory_symlink(".", d / "res/gui/more.png");
         },
         Ending::RunsAndSaves, nullptr, -1},

        // The error box: with no display, what a box would say is on stderr, told once.
        {"ResMissing", [](const fs::path& d) { fs::remove_all(d / "res"); }, Ending::RunsAndSaves,
         bgmMissing, -1},
        // Other endings: a closed terminal quits; a broken pipe or a file grown too big never ends
        // the game; a display that goes away still gets the exit write.
        EndedBySignal("HangUpIsAQuit", {}, SIGHUP),
        EndedBySignal("BrokenPipeSignalDoesNotEndIt", {SIGPIPE, SIGPIPE}, SIGTERM),
        EndedBySignal("FileTooBigSignalDoesNotEndIt", {SIGXFSZ, SIGXFSZ}, SIGTERM),
        LosesItsScreen("XServerKilled", Ending::LosesItsDisplay,
                       "the connection to the X server was lost"),
        LosesItsScreen("WaylandCompositorKilled", Ending::LosesItsCompositor,
                       "the connection to the Wayland compositor was lost"),

        // A settings file the game cannot use is never in the way: defaults and a log line.
        {"SettingsWithBadValues",
         [](const fs::path& d) {
             fs::create_directories(d / "save");
             WriteFile(d / "save/settings.ini", "\xEF\xBB\xBFmusic_volume=loud\r\nx=1\r\n");
         },
         Ending::RunsAndSaves, nullptr, -1, test::HeadlessEnv(),
         "settings.ini: music_volume=loud is not a value it can take"},
        {"SettingsIsAFolder",
         [](const fs::path& d) { fs::create_directories(d / "save/settings.ini"); },
         Ending::RunsAndSaves, nullptr, -1},
    };
    for (const char* image :
         {"gui/rowcraft.png", "gui/speedup.png", "gui/rock.png", "gui/sizumi.png", "gui/soul01.png",
          "gui/gauge.png", "bg/cloud01.png", "bg/surface01.png"}) {
        std::string key = fs::path(image).stem().string();
        cases.push_back({"TruncatedPng_" + key,
                         [image](const fs::path& d) { Replace(d, image, Truncated(image)); },
                         Ending::RunsAndSaves, nullptr, -1});
        cases.push_back(
            {"GarbagePng_" + key,
             [image](const fs::path& d) { Replace(d, image, "\x89PNG\r\n\x1a\n" + Garbage(700)); },
             Ending::RunsAndSaves, nullptr, -1});
    }
    return cases;
}

// Everything of a soul line but its age, which grows while the game runs.
std::vector<std::string> WithoutAges(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = test::SplitFields(line, ',');
        if (fields.size() >= 4) {
            fields.erase(fields.begin() + 3);
        }
        std::string row;
        for (const std::string& field : fields) {
            row += field + ",";
        }
        rows.push_back(row);
    }
    return rows;
}

bool IsDecimal(const std::string& text, std::size_t from, std::size_t to) {
    if (from < to && text[from] == '-') {
        ++from;
    }
    return from < to && std::all_of(text.begin() + from, text.begin() + to,
                                    [](char c) { return c >= '0' && c <= '9'; });
}

// "-?digits" for the type and age, "-?digits.12digits" for the rest, each followed by ','.
bool IsWellFormedSoul(const std::string& line) {
    std::size_t start = 0;
    for (int field = 0; field < 5; ++field) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            return false;
        }
        const bool whole = field == 2 || field == 3;
        const std::size_t point = comma - 13;
        if (whole ? !IsDecimal(line, start, comma)
                  : comma < start + 14 || line[point] != '.' || !IsDecimal(line, start, point) ||
                        !IsDecimal(line, point + 1, comma) || line[point + 1] == '-') {
            return false;
        }
        start = comma + 1;
    }
    return start == line.size();
}

// Every line as the writer makes it: numbers that read back, never "inf" or "nan".
void ExpectWellFormedSouls(const std::string& text, int count) {
    std::istringstream lines(text);
    int seen = 0;
    for (std::string row; std::getline(lines, row); ++seen) {
        if (!IsWellFormedSoul(row)) {
            ADD_FAILURE() << "line " << seen + 1 << " is not a well-formed soul: " << row;
            return;
        }
    }
    EXPECT_GE(seen, count);
}

// Start-up ends with reading the souls, and the frame loop is where the game first sleeps (to
// keep its frame slots); from then on SIGTERM must end it promptly. Start-up itself may be slow
// on a busy machine: the SoundFont alone is many megabytes, and some rows give it a lot to read.
class StartUpWatch {
public:
    explicit StartUpWatch(const fs::path& saveFolder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && fs::is_regular_file(saveFolder / "items.dat")) {
            soulsRead_ = inotify_add_watch(fd_, saveFolder.c_str(), IN_CLOSE_NOWRITE) < 0;
        } else {
            soulsRead_ = true;  // nothing to read: the loop's first sleep tells alone
        }
    }
    ~StartUpWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StartUpWatch(const StartUpWatch&) = delete;
    StartUpWatch& operator=(const StartUpWatch&) = delete;

    // Watches the game until it is in its frame loop (true), or ends, or `timeout` passes.
    bool WaitForFrameLoop(test::GameProcess& game, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (game.Running() && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (!soulsRead_) {
                soulsRead_ = poll(&ready, 1, 5) == 1 && SoulsRead();
            } else if (MainThreadSleeps(game.pid())) {
                return true;
            } else {
                std::this_thread::sleep_for(2ms);
            }
        }
        return false;
    }

private:
    bool SoulsRead() {
        alignas(inotify_event) char buffer[4096];
        bool read = false;
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                read = read || (event->len > 0 && std::string(event->name) == "items.dat");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return read;
    }

    // The system call the main thread is in, as the kernel shows it to the parent.
    static bool MainThreadSleeps(pid_t pid) {
        std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        return call >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
    }

    int fd_;
    bool soulsRead_ = false;
};

// True once `signal` is no longer pending for the game: it was delivered (or ignored), or the
// game has ended.
bool AwaitDelivered(test::GameProcess& game, int signal) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;  // only stops a hang
    while (game.Running() && std::chrono::steady_clock::now() < giveUp) {
        std::ifstream status("/proc/" + std::to_string(game.pid()) + "/status");
        bool pending = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                pending =
                    pending || ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u);
            }
        }
        if (!pending) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return !game.Running();
}

// An X server of the test's own (Xvfb picks a free display), for a box to be found on or a display
// to go away under the game.
class OwnXServer {
public:
    OwnXServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            whyNot_ = "Xvfb is not installed (/usr/bin/Xvfb)";
            return;
        }
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            whyNot_ = "no pipe";
            return;
        }
        // Xvfb is handed the end it writes to, and nothing else; it keeps nothing in its folder.
        fcntl(ready[1], F_SETFD, 0);
        pid_ = test::Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-noreset",
                            "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                           {.workDir = "/",
                            .stdinPath = "/dev/null",
                            .stdoutPath = "/dev/null",
                            .stderrPath = "/dev/null"});
        close(ready[1]);
        // Xvfb writes its display number once it takes clients.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ready[0]);
        if (number.empty()) {
            whyNot_ = "Xvfb did not start";
            Kill();
            return;
        }
        display_ = ":" + number;
    }
    ~OwnXServer() { Kill(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool Running() const { return !display_.empty() && pid_ > 0; }
    const std::string& WhyNot() const { return whyNot_; }
    const std::string& Display() const { return display_; }
    // Ends the server at once, as a crash would.
    void Kill() { test::EndChild(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string whyNot_;
};

// A Wayland compositor of the test's own: weston, drawing into a window on an X server of its
// own (weston's headless output is no place SDL can open a window on), with its socket in a
// runtime folder of the run's own.
class OwnWaylandCompositor {
public:
    explicit OwnWaylandCompositor(const fs::path& runtimeDir) : runtimeDir_(runtimeDir) {
        if (access("/usr/bin/weston", X_OK) != 0) {
            whyNot_ = "weston is not installed (/usr/bin/weston)";
            return;
        }
        if (!x_.Running()) {
            whyNot_ = x_.WhyNot();
            return;
        }
        fs::create_directories(runtimeDir_);
        fs::permissions(runtimeDir_, fs::perms::owner_all);  // weston asks for 0700
        pid_ = test::Spawn(
            {"/usr/bin/weston", "--backend=x11-backend.so", "--use-pixman",
             "--socket=" + std::string(kSocket), "--width=800", "--height=600", "--idle-time=0"},
            {.workDir = runtimeDir_,
             .stdinPath = "/dev/null",
             .stdoutPath = "/dev/null",
             .stderrPath = "/dev/null",
             .unsetEnv = {"WAYLAND_DISPLAY"},
             .setEnv = {{"DISPLAY", x_.Display()}, {"XDG_RUNTIME_DIR", runtimeDir_.string()}}});
        // Only stops a hang: the compositor takes clients once its socket is there.
        for (int n = 0; n < 400 && pid_ > 0 && !fs::exists(runtimeDir_ / kSocket); ++n) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        if (pid_ < 0 || !fs::exists(runtimeDir_ / kSocket)) {
            whyNot_ = "weston did not start";
            Kill();
        }
    }
    ~OwnWaylandCompositor() { Kill(); }
    OwnWaylandCompositor(const OwnWaylandCompositor&) = delete;
    OwnWaylandCompositor& operator=(const OwnWaylandCompositor&) = delete;

    bool Running() const { return pid_ > 0 && whyNot_.empty(); }
    const std::string& WhyNot() const { return whyNot_; }
    // What a client needs to find the compositor, and to use it rather than the X server.
    std::map<std::string, std::string> ClientEnv() const {
        return {{"SDL_VIDEODRIVER", "wayland"},
                {"WAYLAND_DISPLAY", kSocket},
                {"XDG_RUNTIME_DIR", runtimeDir_.string()}};
    }
    void Kill() { test::EndChild(pid_, SIGKILL); }

private:
    static constexpr const char* kSocket = "rowcraft-test-wayland";
    fs::path runtimeDir_;
    OwnXServer x_;
    pid_t pid_ = -1;
    std::string whyNot_;
};

// A table of runs, each in a scratch folder of its own.
template <class Row>
class RunTest : public ::testing::TestWithParam<Row> {
protected:
    const test::ScratchFolder dir;
};

// The rows' names are the tests' names.
constexpr auto kRowName = [](const auto& info) { return info.param.name; };

using BadInputTest = RunTest<BadInput>;

TEST_P(BadInputTest, EndsAsItShouldAndKeepsEarlierData) {
    const BadInput& row = GetParam();
    const fs::path& d = dir.path();
    PrepareSaveFolder(d);
    row.prepare(d);
    const bool statsGiven = fs::is_regular_file(d / "save/stats.dat");
    const std::string statsBefore = statsGiven ? test::ReadFile(d / "save/stats.dat") : "";

    std::map<std::string, std::string> env = row.env;
    if (!row.logMustHave.empty()) {
        env["ROWCRAFT_LOG"] = "1";
    }
    std::unique_ptr<OwnXServer> xServer;
    std::unique_ptr<OwnWaylandCompositor> compositor;
    if (row.ending == Ending::LosesItsDisplay) {
        xServer = std::make_unique<OwnXServer>();
        if (!xServer->Running()) {
            GTEST_SKIP() << "Skipped: no X server of our own to kill: " << xServer->WhyNot();
        }
        env["DISPLAY"] = xServer->Display();
    } else if (row.ending == Ending::LosesItsCompositor) {
        compositor = std::make_unique<OwnWaylandCompositor>(d / "runtime");
        if (!compositor->Running()) {
            GTEST_SKIP() << "Skipped: no Wayland compositor of our own to kill: "
                         << compositor->WhyNot();
        }
        env.merge(compositor->ClientEnv());
    }
    const bool losesDisplay = xServer != nullptr || compositor != nullptr;
    struct stat itemsFileBefore {};
    stat((d / "save/items.dat").c_str(), &itemsFileBefore);
    StartUpWatch startUp(d / "save");
    test::GameProcess game(test::GameExecutable(), d, env);
    game.LimitMemory(kMemoryLimitKb);
    test::ProcessResult result;
    if (row.ending == Ending::RefusesToStart) {
        result = game.Wait(20s);
        ASSERT_TRUE(result.exited) << result.stderrText;
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_FALSE(fs::exists(d / "save/items.dat.tmp"));
    } else {
        EXPECT_TRUE(startUp.WaitForFrameLoop(game, 30s)) << "start-up never ended";
        // A short run, as the rows expect no boat to be lost before SIGTERM.
        game.Watch(500ms);
        if (!game.Running()) {
            result = game.Wait(0ms);
            FAIL() << (result.killedForMemory ? "killed holding more than the memory limit"
                                              : "ended early")
                   << ", at most " << result.peakMemoryKb << " kB:\n"
                   << result.stderrText;
        }
        for (const int signal : row.harmlessSignals) {
            game.Signal(signal);
            ASSERT_TRUE(AwaitDelivered(game, signal)) << "signal " << signal;
            ASSERT_TRUE(game.Running()) << "ended by signal " << signal << "\n"
                                        << game.ReadStderr();
        }
        if (xServer) {
            xServer->Kill();
        } else if (compositor) {
            compositor->Kill();
        } else {
            game.Signal(row.quitSignal);
        }
        // A signal must end the run promptly; the display's loss is noticed at the next frame,
        // whenever a busy machine runs it, so that wait only stops a hang.
        const std::chrono::milliseconds grace =
            losesDisplay ? std::chrono::milliseconds(20s) : kSigtermGrace;
        result = game.Wait(grace);
        ASSERT_TRUE(result.exited) << "not ended " << grace.count()
                                   << " ms after its ending began; signal " << result.signal << "\n"
                                   << result.stderrText;
        EXPECT_EQ(result.exitCode, losesDisplay ? kit::kExitDisplayLost : 0) << result.stderrText;
    }
    EXPECT_LT(result.peakMemoryKb, kMemoryLimitKb) << "kB at most";
    if (!row.logMustHave.empty()) {
        EXPECT_NE(result.stderrText.find(row.logMustHave), std::string::npos) << result.stderrText;
    }

    if (row.stderrMustHave != nullptr) {
        EXPECT_NE(result.stderrText.find(row.stderrMustHave), std::string::npos)
            << result.stderrText;
    } else {
        EXPECT_EQ(result.stderrText.find(kBoxCaption), std::string::npos) << result.stderrText;
    }

    if (row.ending == Ending::RunsWithoutSave) {
        EXPECT_EQ(test::ReadFile(d / "save"), "precious") << "the file in the way is untouched";
        return;
    }
    if (statsGiven) {
        EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), statsBefore) << "no record was beaten";
    }
    if (row.exitWriteShown) {
        // Saves are renamed into place: the exit write leaves a file other than the earlier one.
        struct stat itemsFileAfter {};
        ASSERT_EQ(stat((d / "save/items.dat").c_str(), &itemsFileAfter), 0);
        EXPECT_NE(itemsFileAfter.st_ino, itemsFileBefore.st_ino) << "items.dat was not written";
    }
    const std::string items = test::ReadFile(d / "save/items.dat");
    if (row.soulsAfter < 0) {
        EXPECT_EQ(WithoutAges(items), WithoutAges(kEarlierItems));
    } else {
        ExpectWellFormedSouls(items, row.soulsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BadInputTest, ::testing::ValuesIn(Cases()), kRowName);

// ---- The save folder: files that cannot be read, links, leftovers, odd line ends, a quit while
// the souls load, failed writes, and two copies at once. Each row is a real run ended by SIGTERM.

constexpr long kMostKilobytes = 300 * 1024;
constexpr int kExitSaveFolderInUse = 75;

// The three earlier souls as a hand-edited file from another system might hold them.
std::string WithLineEnds(const std::string& ending) {
    std::string text;
    std::istringstream lines(kEarlierItems);
    for (std::string line; std::getline(lines, line);) {
        text += line + ending;
    }
    return text;
}
const char* const kByteOrderMark = "\xEF\xBB\xBF";

enum class TermWhen {
    AfterStartUp,      // 1.5 s in
    WhileSoulsLoad,    // while the items file is open during start-up
    AfterABoatIsLost,  // once the items file has been rewritten during play
};

struct SaveFault {
    std::string name;
    std::function<void(const fs::path& dir)> prepare;  // after the earlier saves are in place
    TermWhen when;
    const char* stderrMustHave;
    std::function<void(const fs::path& dir)> expectSaves;  // what the save folder must hold after
    bool asOtherUser = false;  // so that file permissions hold (the tests run as root)
    bool logOn = false;        // ROWCRAFT_LOG=1
};

void PrintTo(const SaveFault& row, std::ostream* out) {
    *out << row.name;
}

// The earlier files, byte for byte.
void ExpectEarlierSavesExactly(const fs::path& d) {
    EXPECT_EQ(test::ReadFile(d / "save/items.dat"), kEarlierItems);
    EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), kEarlierStats);
}

// The earlier souls, aged by the run, written in the usual format, then any lost boats' souls.
void ExpectEarlierSoulsFirst(const fs::path& file, std::size_t atLeast = 3) {
    const std::string items = test::ReadFile(file);
    const std::vector<std::string> rows = WithoutAges(items);
    const std::vector<std::string> earlier = WithoutAges(kEarlierItems);
    ASSERT_GE(rows.size(), atLeast) << items;
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), earlier) << items;
    ExpectWellFormedSouls(items, static_cast<int>(atLeast));
}

// The earlier souls come first in items.dat (with `atLeast` souls in all) and the record stands.
void ExpectEarlierSavesKept(const fs::path& d, std::size_t atLeast = 3) {
    ExpectEarlierSoulsFirst(d / "save/items.dat", atLeast);
    EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), kEarlierStats);
}

// Root's, with these permissions: the player may do with it only what `perms` grants others.
void RootOwns(const fs::path& path, fs::perms perms) {
    chown(path.c_str(), 0, 0);
    fs::permissions(path, perms);
}

// The file belongs to root and only root may read it; the rest of the folder is the player's.
void OnlyRootMayRead(const fs::path& file) {
    RootOwns(file, fs::perms::owner_read | fs::perms::owner_write);
}

// Files by name in a folder, and what each holds.
using NamedFiles = std::initializer_list<std::pair<const char*, std::string>>;

void WriteFiles(const fs::path& folder, NamedFiles files) {
    for (const auto& [name, bytes] : files) {
        WriteFile(folder / name, bytes);
    }
}

void ExpectFiles(const fs::path& folder, NamedFiles files) {
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(test::ReadFile(folder / name), bytes) << name;
    }
}

// The earlier souls move to kept/souls.dat, and save/items.dat becomes a relative link to them.
void ItemsBehindALink(const fs::path& d) {
    fs::create_directory(d / "kept");
    fs::rename(d / "save/items.dat", d / "kept/souls.dat");
    fs::create_symlink("../kept/souls.dat", d / "save/items.dat");
}

// Souls enough that reading them takes a good while, far ahead of any boat.
std::string ManySouls(int count) {
    const std::string line = "5000000.000000000000,300.000000000000,1,10,2.000000000000,\n";
    return Repeat(line, count);
}
constexpr int kSlowToLoad = 300000;

std::vector<SaveFault> SaveFaults() {
    // The player may read the save folder but make nothing in it.
    const auto saveFolderIsRoots = [](const fs::path& d) { RootOwns(d / "save", fs::perms(0755)); };
    return {
        {"ItemsUnreadableByThePlayer",
         [](const fs::path& d) { OnlyRootMayRead(d / "save/items.dat"); }, TermWhen::AfterStartUp,
         "./save/items.dat cannot be read (Permission denied); this run will not write it",
         ExpectEarlierSavesExactly, /*asOtherUser=*/true},
        {"StatsUnreadableByThePlayer",
         [](const fs::path& d) {
             WriteFile(d / "save/stats.dat", "highscore=5.000000000000\n");
             OnlyRootMayRead(d / "save/stats.dat");
         },
         TermWhen::AfterABoatIsLost,
         "./save/stats.dat cannot be read (Permission denied); this run will not write it",
         [](const fs::path& d) {
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), "highscore=5.000000000000\n");
             ExpectEarlierSoulsFirst(d / "save/items.dat", 4);
         },
         /*asOtherUser=*/true},
        {"ItemsIsAFolder",
         [](const fs::path& d) {
             fs::remove(d / "save/items.dat");
             fs::create_directory(d / "save/items.dat");
             WriteFile(d / "save/items.dat/kept.txt", kEarlierItems);
         },
         TermWhen::AfterStartUp, "./save/items.dat cannot be read (it is a folder, not a file)",
         [](const fs::path& d) {
             EXPECT_EQ(test::ReadFile(d / "save/items.dat/kept.txt"), kEarlierItems);
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), kEarlierStats);
         }},
        {"ItemsIsAPipe",
         [](const fs::path& d) {
             fs::remove(d / "save/items.dat");
             ASSERT_EQ(mkfifo((d / "save/items.dat").c_str(), 0644), 0);
         },
         TermWhen::AfterStartUp, "./save/items.dat cannot be read (it is a pipe, not a file)",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_fifo(d / "save/items.dat"));
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), kEarlierStats);
         }},
        {"ItemsIsALinkToAFileElsewhere", ItemsBehindALink, TermWhen::AfterStartUp, "",
         [](const fs::path& d) {
             ASSERT_TRUE(fs::is_symlink(d / "save/items.dat"));
             EXPECT_EQ(fs::read_symlink(d / "save/items.dat"), "../kept/souls.dat");
             ExpectEarlierSoulsFirst(d / "kept/souls.dat");
             EXPECT_EQ(test::TemporaryFiles(d / "kept"), std::vector<std::string>{});
             EXPECT_EQ(test::TemporaryFiles(d / "save"), std::vector<std::string>{});
         }},
        {"ItemsIsALinkToAFileNotMadeYet",
         [](const fs::path& d) {
             fs::create_directory(d / "kept");
             fs::remove(d / "save/items.dat");
             fs::create_symlink(d / "kept/souls.dat", d / "save/items.dat");
         },
         TermWhen::AfterStartUp, "",
         [](const fs::path& d) {
             ASSERT_TRUE(fs::is_symlink(d / "save/items.dat"));
             EXPECT_EQ(fs::read_symlink(d / "save/items.dat"), d / "kept/souls.dat");
             ASSERT_TRUE(fs::is_regular_file(d / "kept/souls.dat"));
             // No souls, or those of boats lost during the run.
             ExpectWellFormedSouls(test::ReadFile(d / "kept/souls.dat"), 0);
         }},
        {"TemporariesLeftByAKilledSave",
         [](const fs::path& d) {
             WriteFiles(d / "save", {{"items.dat.tmp-99999-0", Repeat(kEarlierItems, 20000)},
                                     {"stats.dat.tmp-4242-17", "highscore=1"},
                                     {"items.dat.tmp-mine", "not ours"},
                                     {"notes.txt", "not ours either"}});
         },
         TermWhen::AfterStartUp, "",
         [](const fs::path& d) {
             EXPECT_EQ(test::TemporaryFiles(d / "save"),
                       std::vector<std::string>{"items.dat.tmp-mine"});
             ExpectFiles(d / "save",
                         {{"items.dat.tmp-mine", "not ours"}, {"notes.txt", "not ours either"}});
             ExpectEarlierSavesKept(d);
         }},
        {"ByteOrderMarkAndCrLf",
         [](const fs::path& d) {
             WriteFile(d / "save/items.dat", kByteOrderMark + WithLineEnds("\r\n"));
             WriteFile(d / "save/stats.dat", kByteOrderMark + std::string(kEarlierStats));
         },
         TermWhen::AfterABoatIsLost, "",
         [](const fs::path& d) {
             ExpectEarlierSoulsFirst(d / "save/items.dat", 4);
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"),
                       kByteOrderMark + std::string(kEarlierStats))
                 << "the record of 80000 stands";
         }},
        {"CrOnlyLineEnds",
         [](const fs::path& d) {
             WriteFile(d / "save/items.dat", WithLineEnds("\r"));
             WriteFile(d / "save/stats.dat", "highscore=80000.000000000000\r");
         },
         TermWhen::AfterABoatIsLost, "",
         [](const fs::path& d) {
             ExpectEarlierSoulsFirst(d / "save/items.dat", 4);
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), "highscore=80000.000000000000\r");
         }},
        {"QuitWhileTheSoulsLoad",
         [](const fs::path& d) { WriteFile(d / "save/items.dat", ManySouls(kSlowToLoad)); },
         TermWhen::WhileSoulsLoad, "save: reading ./save/items.dat stopped by a quit",
         [](const fs::path& d) {
             EXPECT_TRUE(test::ReadFile(d / "save/items.dat") == ManySouls(kSlowToLoad))
                 << "items.dat was written over";
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), kEarlierStats);
         },
         false, /*logOn=*/true},
        {"FailedWriteIsLoggedWithItsReason",
         [](const fs::path& d) {
             fs::remove(d / "save/items.dat");
             fs::create_symlink("../gone/souls.dat", d / "save/items.dat");
         },
         TermWhen::AfterStartUp,
         "save: ./save/items.dat not written: creating ./save/../gone/souls.dat.tmp-",
         [](const fs::path& d) {
             EXPECT_EQ(fs::read_symlink(d / "save/items.dat"), "../gone/souls.dat");
             EXPECT_FALSE(fs::exists(d / "gone"));
             EXPECT_NE(test::ReadFile(d / "stderr.txt").find("failed: No such file or directory"),
                       std::string::npos);
         },
         false, /*logOn=*/true},
        {"FolderThePlayerMayNotWriteIsSkippedWithALogLine", saveFolderIsRoots,
         TermWhen::AfterStartUp,
         "save: ./save/items.dat not written: creating ./save/items.dat.tmp-",
         [](const fs::path& d) {
             ExpectEarlierSavesExactly(d);
             EXPECT_NE(test::ReadFile(d / "stderr.txt").find("failed: Permission denied"),
                       std::string::npos);
         },
         /*asOtherUser=*/true, /*logOn=*/true},

        // Modes kept, read-only files held back, leftovers beside a link's target, failures said.
        {"ItemsAt0600StaysAt0600",
         [](const fs::path& d) { fs::permissions(d / "save/items.dat", fs::perms(0600)); },
         TermWhen::AfterABoatIsLost, "",
         [](const fs::path& d) {
             EXPECT_EQ(fs::status(d / "save/items.dat").permissions(), fs::perms(0600));
             ExpectEarlierSoulsFirst(d / "save/items.dat", 4);
         }},
        {"ReadOnlyStatsAreHeldBackAndSaid",
         [](const fs::path& d) {
             WriteFile(d / "save/stats.dat", "highscore=5.000000000000\n");
             fs::permissions(d / "save/stats.dat", fs::perms(0444));
         },
         TermWhen::AfterABoatIsLost,
         "rowcraft: ./save/stats.dat may not be written (it is read-only); this run will not "
         "write it, so the record of this run will not be saved",
         [](const fs::path& d) {
             EXPECT_EQ(test::ReadFile(d / "save/stats.dat"), "highscore=5.000000000000\n");
             EXPECT_EQ(fs::status(d / "save/stats.dat").permissions(), fs::perms(0444));
             ExpectEarlierSoulsFirst(d / "save/items.dat", 4);
         }},
        {"LeftoversBesideALinksTargetAreRemoved",
         [](const fs::path& d) {
             ItemsBehindALink(d);
             WriteFiles(d / "kept", {{"souls.dat.tmp-99999-0", Repeat(kEarlierItems, 20000)},
                                     {"souls.dat.tmp-4242-17", "cut short"},
                                     {"notes.dat.tmp-1-1", "not ours"},
                                     {"souls.dat.tmp-mine", "not ours either"}});
         },
         TermWhen::AfterStartUp, "",
         [](const fs::path& d) {
             EXPECT_EQ(test::TemporaryFiles(d / "kept"),
                       (std::vector<std::string>{"notes.dat.tmp-1-1", "souls.dat.tmp-mine"}));
             ExpectFiles(d / "kept", {{"notes.dat.tmp-1-1", "not ours"}});
             ExpectEarlierSoulsFirst(d / "kept/souls.dat");
         }},
        {"FailedSaveIsSaidOnceWithoutTheLog", saveFolderIsRoots, TermWhen::AfterStartUp,
         "rowcraft: ./save/items.dat could not be saved (Permission denied); the souls of this "
         "run are not being saved\n",
         [](const fs::path& d) {
             ExpectEarlierSavesExactly(d);
             const std::string said = test::ReadFile(d / "stderr.txt");
             EXPECT_EQ(said.find("could not be saved"), said.rfind("could not be saved")) << said;
         },
         /*asOtherUser=*/true},
        {"FolderThatCannotBeLockedHoldsTheSavesBack",
         [](const fs::path& d) {
             // The player may make and open files in it, but not open the folder itself.
             RootOwns(d / "save", fs::perms(0333));
         },
         TermWhen::AfterStartUp,
         "rowcraft: ./save cannot be locked (Permission denied); this run will not write its "
         "save files",
         [](const fs::path& d) {
             fs::permissions(d / "save", fs::perms(0755));
             EXPECT_EQ(test::TemporaryFiles(d / "save"), std::vector<std::string>{});
             ExpectEarlierSavesExactly(d);
         },
         /*asOtherUser=*/true},
    };
}

// Root passes every permission check, so such rows run as "nobody", whom the scratch folder and
// its save folder are given to; without root or setpriv they are skipped.
struct OtherUser {
    bool available = false;
    std::string whyNot;
    std::vector<std::string> launcher;
    uid_t uid = 0;
    gid_t gid = 0;
};

OtherUser FindOtherUser() {
    OtherUser user;
    if (geteuid() != 0) {
        user.whyNot =
            "needs root to run the game as another user, and permissions do not bind "
            "root";
        return user;
    }
    const passwd* nobody = getpwnam("nobody");
    const char* const setpriv = "/usr/bin/setpriv";
    if (nobody == nullptr || access(setpriv, X_OK) != 0) {
        user.whyNot = "no user \"nobody\" or no /usr/bin/setpriv to run the game as one";
        return user;
    }
    user.available = true;
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    user.launcher = {setpriv, "--reuid=" + std::to_string(user.uid),
                     "--regid=" + std::to_string(user.gid), "--clear-groups", "--"};
    return user;
}

// Hands the scratch folder and the save folder (not what a row made root's) to `user`.
void GiveTo(const OtherUser& user, const fs::path& d) {
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    chown(d.c_str(), user.uid, user.gid);
    chown((d / "save").c_str(), user.uid, user.gid);
    for (const auto& entry : fs::directory_iterator(d / "save")) {
        chown(entry.path().c_str(), user.uid, user.gid);
    }
}

// Waits for the moment a row asks for; false when it never came.
bool AwaitMoment(test::GameProcess& game, const fs::path& d, TermWhen when,
                 const std::string& itemsBefore) {
    switch (when) {
        case TermWhen::AfterStartUp:
            std::this_thread::sleep_for(1500ms);
            return true;
        case TermWhen::WhileSoulsLoad:
            for (int n = 0; n < 20000 && game.Running(); ++n) {
                if (test::HasOpen(game.pid(), "/save/items.dat")) {
                    return true;
                }
                std::this_thread::sleep_for(100us);
            }
            return false;
        case TermWhen::AfterABoatIsLost:
            for (int n = 0; n < 300 && game.Running(); ++n) {
                std::this_thread::sleep_for(100ms);
                if (test::ReadFile(d / "save/items.dat") != itemsBefore) {
                    std::this_thread::sleep_for(200ms);  // the record is saved in the same frame
                    return true;
                }
            }
            return false;
    }
    return false;
}

// Rows run by the player: ./res and the earlier saves in the scratch folder, then the row's
// fault. A row that needs file permissions to bind runs as another user, or is skipped.
template <class Row>
class PlayerRunTest : public RunTest<Row> {
protected:
    void SetUp() override {
        if (this->GetParam().asOtherUser && !user_.available) {
            GTEST_SKIP() << "Skipped: file permissions cannot be shown here: " << user_.whyNot;
        }
        PrepareSaveFolder(this->dir.path());
        if (this->GetParam().asOtherUser) {
            GiveTo(user_, this->dir.path());
        }
        this->GetParam().prepare(this->dir.path());
    }

    // What the game is started through, for the row's player.
    std::vector<std::string> Launcher() const {
        return this->GetParam().asOtherUser ? user_.launcher : std::vector<std::string>{};
    }

private:
    const OtherUser user_ = FindOtherUser();
};

// Ends the game with SIGTERM, after which it must exit 0 by itself.
void QuitBySigterm(test::GameProcess& game, test::TerminatedRun& run,
                   std::chrono::milliseconds giveUp = 30s) {
    run = test::Terminate(game, giveUp);
    ASSERT_TRUE(run.result.exited) << "signal " << run.result.signal << "\n"
                                   << run.result.stderrText;
    EXPECT_EQ(run.result.exitCode, 0) << run.result.stderrText;
}

using SaveFaultTest = PlayerRunTest<SaveFault>;

TEST_P(SaveFaultTest, PlaysOnAndLeavesTheSavesAsTheyMustBe) {
    const SaveFault& row = GetParam();
    const fs::path& d = dir.path();
    // (Reading a pipe would wait for a writer.)
    const std::string itemsBefore = fs::is_regular_file(d / "save/items.dat")
                                        ? test::ReadFile(d / "save/items.dat")
                                        : std::string();
    std::map<std::string, std::string> env = test::HeadlessEnv();
    if (row.logOn) {
        env["ROWCRAFT_LOG"] = "1";
    }

    test::GameProcess game(test::GameExecutable(), d, env, false, Launcher());
    ASSERT_TRUE(AwaitMoment(game, d, row.when, itemsBefore)) << game.ReadStderr();
    ASSERT_TRUE(game.Running()) << "ended early:\n" << game.ReadStderr();
    test::TerminatedRun run;
    ASSERT_NO_FATAL_FAILURE(QuitBySigterm(game, run));
    EXPECT_LE(run.toExit, kSigtermGrace);
    EXPECT_LT(run.result.peakMemoryKb, kMostKilobytes);
    EXPECT_NE(run.result.stderrText.find(row.stderrMustHave), std::string::npos)
        << run.result.stderrText;
    EXPECT_EQ(run.result.stderrText.find(kBoxCaption), std::string::npos) << run.result.stderrText;
    row.expectSaves(d);
}

INSTANTIATE_TEST_SUITE_P(SaveFolder, SaveFaultTest, ::testing::ValuesIn(SaveFaults()), kRowName);

// Everything in a folder, names and bytes, links as their targets.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                            : test::ReadFile(entry.path());
    }
    return contents;
}

// True once the process is stopped by a signal ("T" in /proc/<pid>/stat).
bool AwaitStopped(pid_t pid) {
    for (int n = 0; n < 500; ++n) {
        const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t nameEnd = stat.rfind(')');
        if (nameEnd != std::string::npos && stat.compare(nameEnd, 3, ") T") == 0) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Once the first copy plays, it is held still, so that every change to the folder meanwhile is
// the second copy's; it keeps its lock.
void HoldStillOncePlaying(test::GameProcess& first) {
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(first.Running()) << first.ReadStderr();
    first.Signal(SIGSTOP);
    ASSERT_TRUE(AwaitStopped(first.pid()));
}

// A second copy, started from ./second (where its stderr goes), moves to the same working
// folder through `launcher`; it must be refused and leave the save folder as it found it.
void ExpectSecondCopyRefused(const fs::path& d, std::vector<std::string> launcher,
                             test::ProcessResult& refused) {
    fs::create_directory(d / "second");
    const std::map<std::string, std::string> before = FolderContents(d / "save");
    for (const char* word : {"/bin/sh", "-c", "cd .. && exec \"$0\""}) {
        launcher.push_back(word);
    }
    test::GameProcess second(test::GameExecutable(), d / "second", test::HeadlessEnv(), false,
                             launcher);
    refused = second.Wait(10s);
    ASSERT_TRUE(refused.exited) << "the second copy is still running";
    EXPECT_EQ(refused.exitCode, kExitSaveFolderInUse) << refused.stderrText;
    EXPECT_NE(refused.stderrText.find("rowcraft is already running with this save folder."),
              std::string::npos)
        << refused.stderrText;
    EXPECT_EQ(FolderContents(d / "save"), before) << "the second copy changed the save folder";
}

TEST(SaveFolderTest, ASecondCopyOnTheSameFolderSaysSoAndEndsWithoutTouchingIt) {
    const test::ScratchFolder dir;
    const fs::path& d = dir.path();
    PrepareSaveFolder(d);
    test::GameProcess first(test::GameExecutable(), d, test::HeadlessEnv());
    ASSERT_NO_FATAL_FAILURE(HoldStillOncePlaying(first));
    // As if the first copy were writing right now: the second must not take it for a leftover.
    WriteFile(d / "save/items.dat.tmp-1-1", "being written");

    test::ProcessResult refused;
    ASSERT_NO_FATAL_FAILURE(ExpectSecondCopyRefused(d, {}, refused));
    const std::string& said = refused.stderrText;
    EXPECT_NE(said.find("Error!!: rowcraft はすでに起動しています！"), std::string::npos) << said;
    EXPECT_LT(refused.peakMemoryKb, kMostKilobytes);

    first.Signal(SIGCONT);
    ASSERT_TRUE(first.Running()) << first.ReadStderr();
    test::TerminatedRun run;
    ASSERT_NO_FATAL_FAILURE(QuitBySigterm(first, run));
    EXPECT_LE(run.toExit, kSigtermGrace);
    EXPECT_LT(run.result.peakMemoryKb, kMostKilobytes);
    ExpectEarlierSavesKept(d);
    EXPECT_EQ(test::ReadFile(d / "save/items.dat.tmp-1-1"), "being written")
        << "only a start that holds the folder clears leftovers";
}

// What lies at save/lock cannot switch the guard off: a second copy is still refused while the
// first plays on, and the first copy's souls all reach the disk.
struct LockInTheWay {
    std::string name;
    std::function<void(const fs::path& dir)> prepare;
    bool asOtherUser = false;
};

void PrintTo(const LockInTheWay& row, std::ostream* out) {
    *out << row.name;
}

using SecondCopyTest = PlayerRunTest<LockInTheWay>;

TEST_P(SecondCopyTest, IsRefusedWhateverLiesAtTheLock) {
    const fs::path& d = dir.path();
    test::GameProcess first(test::GameExecutable(), d, test::HeadlessEnv(), false, Launcher());
    ASSERT_NO_FATAL_FAILURE(HoldStillOncePlaying(first));
    test::ProcessResult refused;
    ASSERT_NO_FATAL_FAILURE(ExpectSecondCopyRefused(d, Launcher(), refused));

    first.Signal(SIGCONT);
    const std::string itemsBefore = test::ReadFile(d / "save/items.dat");
    ASSERT_TRUE(AwaitMoment(first, d, TermWhen::AfterABoatIsLost, itemsBefore))
        << first.ReadStderr();
    test::TerminatedRun run;
    ASSERT_NO_FATAL_FAILURE(QuitBySigterm(first, run));
    ExpectEarlierSavesKept(d, 4);
    if (fs::exists(d / "elsewhere/lock")) {
        EXPECT_EQ(test::ReadFile(d / "elsewhere/lock"), "someone else's");
    }
}

INSTANTIATE_TEST_SUITE_P(SaveFolder, SecondCopyTest,
                         ::testing::Values(LockInTheWay{"LockIsALinkToAFileElsewhere",
                                                        [](const fs::path& d) {
                                                            fs::create_directory(d / "elsewhere");
                                                            WriteFile(d / "elsewhere/lock",
                                                                      "someone else's");
                                                            fs::create_symlink("../elsewhere/lock",
                                                                               d / "save/lock");
                                                        }},
                                           LockInTheWay{"LockThePlayerMayNotOpen",
                                                        [](const fs::path& d) {
                                                            WriteFile(d / "save/lock", "");
                                                            OnlyRootMayRead(d / "save/lock");
                                                        },
                                                        /*asOtherUser=*/true}),
                         kRowName);

// ---- end of the save folder rows

// ---- The error box in a real X server: found as a window, answered by a key, or cut short by
// SIGTERM, with the save files written as a quit writes them.

// What a shell command prints on stdout.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    return text;
}

// The ids of the windows whose title holds the box's caption, one a line.
std::string BoxWindows(const std::string& display) {
    return Output("DISPLAY=" + display + " xdotool search --name 'Error!!' 2>/dev/null");
}

// The id of the window whose title holds the box's caption, waiting up to `timeout` for it.
std::string FindBoxWindow(const std::string& display, test::GameProcess& game,
                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::istringstream ids(BoxWindows(display));
        std::string id;
        if (ids >> id) {
            return id;
        }
        std::this_thread::sleep_for(50ms);
    } while (game.Running() && std::chrono::steady_clock::now() < deadline);
    return "";
}

// The processes the game has started.
std::string Children(pid_t pid) {
    return Output("cat /proc/" + std::to_string(pid) + "/task/*/children 2>/dev/null");
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

enum class BoxAction {
    Enter,    // the box goes, the game plays on; SIGTERM ends it later
    Sigterm,  // sent while the box is up
};

struct BoxRow {
    std::string name;
    std::function<void(const fs::path& dir)> prepare;  // after the earlier saves are in place
    BoxAction action;
    std::vector<const char*> stderrMustHave;  // all in the one box
    bool savesWritten;                        // false: the save folder cannot be made
};

void PrintTo(const BoxRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<BoxRow> BoxRows() {
    const char* const bgm = "BGM ID: 「2」 はリスト上に存在しない！";
    const auto noMusicList = [](const fs::path& d) { fs::remove(d / "res/bgm/list.ini"); };
    return {
        {"EnterShutsTheBoxAndTheGamePlaysOn", noMusicList, BoxAction::Enter, {bgm}, true},
        {"SigtermWhileTheBoxIsUpEndsTheRunAsAQuit", noMusicList, BoxAction::Sigterm, {bgm}, true},
        // Nothing of res/ but the error sound, and no save folder: two failures, one box.
        {"ResMissingGathersTheFailuresInOneBox",
         [](const fs::path& d) {
             fs::rename(d / "res", d / "whole");
             fs::create_directories(d / "res/sound");
             fs::copy_file(test::SourceDir() / "res/sound/error.wav", d / "res/sound/error.wav");
             fs::remove_all(d / "save");
             WriteFile(d / "save", "precious");
         },
         BoxAction::Enter,
         {"セーブデータのフォルダの作成に失敗しました", "The save folder could not be made", bgm},
         false},
    };
}

using ErrorBoxInXTest = RunTest<BoxRow>;

TEST_P(ErrorBoxInXTest, IsAWindowThatAnswersKeysAndQuits) {
    for (const char* tool : {"xdotool", "Xvfb"}) {
        if (Output(std::string("command -v ") + tool).empty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    const OwnXServer display;
    if (!display.Running()) {
        GTEST_SKIP() << display.WhyNot();
    }
    const BoxRow& row = GetParam();
    const fs::path& d = dir.path();
    PrepareSaveFolder(d);
    row.prepare(d);
    // Older than the run, so that the quit's write shows.
    const auto earlier = fs::file_time_type::clock::now() - 1h;
    if (row.savesWritten) {
        fs::last_write_time(d / "save/items.dat", earlier);
    }
    test::GameProcess game(
        test::GameExecutable(), d,
        {{"DISPLAY", display.Display()},
         {"SDL_AUDIODRIVER", "dummy"},
         {"ROWCRAFT_LOG", "1"},
         // Under the sanitizers the X and D-Bus client libraries leave allocations of their own
         // at exit; our leaks are checked by the headless tests.
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    const std::string box = FindBoxWindow(display.Display(), game, 30s);
    ASSERT_FALSE(box.empty()) << "no box came up\n" << game.ReadStderr();
    EXPECT_EQ(Children(game.pid()), "") << "the box is the game's own, not another process's";

    if (row.action == BoxAction::Enter) {
        Output("DISPLAY=" + display.Display() + " timeout 10 xdotool windowfocus --sync " + box +
               " key Return 2>&1");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!BoxWindows(display.Display()).empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(BoxWindows(display.Display()), "") << "the box is still up";
        game.Watch(1000ms);
        ASSERT_TRUE(game.Running()) << "the game did not play on\n" << game.ReadStderr();
    }
    test::TerminatedRun run;
    ASSERT_NO_FATAL_FAILURE(QuitBySigterm(game, run));
    EXPECT_LE(run.toExit, kSigtermGrace);
    const std::string& said = run.result.stderrText;
    EXPECT_EQ(Occurrences(said, std::string(kBoxCaption) + ":"), 1) << said;
    for (const char* part : row.stderrMustHave) {
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    }
    EXPECT_LE(Occurrences(said, "error sound:"), 1) << said;
    if (row.savesWritten) {
        EXPECT_GT(fs::last_write_time(d / "save/items.dat"), earlier)
            << "the souls were not written";
        ExpectEarlierSavesKept(d);
    } else {
        EXPECT_EQ(Occurrences(said, "error sound:"), 1) << said;
        EXPECT_EQ(test::ReadFile(d / "save"), "precious");
    }
}

INSTANTIATE_TEST_SUITE_P(Box, ErrorBoxInXTest, ::testing::ValuesIn(BoxRows()), kRowName);

// ---- end of the error box rows

// A pad pulled out in the middle of a run, with the game's own start-up and frames in this
// process: the executable cannot be handed a virtual pad.
class PadUnpluggedTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::UseDevicePads();
        ASSERT_EQ(run_.Load(), 0);
        g_world.player->power = 1e9;  // a boat that does not give out while the test steers it
    }
    void TearDown() override {
        pad.reset();
        kit::ProcessMessages();
        run_.End();
        test::ResetGameState(3);
    }

    // Every tenth pass is drawn.
    class Watcher : public PassWatcher {
    public:
        void PassStarting() override { ++pass; }
        bool DrawsPass(bool) const override { return pass % 10 == 1; }
        int pass = 0;
    };

    static void Frames(int count) {
        Watcher watcher;
        for (int n = 0; n < count; ++n) {
            RunPass(watcher);
        }
    }

    // Plugs in a plain pad with its stick pushed to `stickY`.
    void PlugWithStick(int stickY) {
        pad = std::make_unique<kit::VirtualPad>(kit::VirtualPad::Layout::Plain, 2, 8, 0);
        pad->SetAxis(1, stickY);
        kit::ProcessMessages();
    }

    test::ScopedGameFolders dir{/*linkRes=*/true};
    // No player library here: every piece counts as registered, so no box interrupts.
    RunSession run_{3, RunSession::Music::NoPlayer};
    std::unique_ptr<kit::VirtualPad> pad;
};

TEST_F(PadUnpluggedTest, TheBoatStopsSteeringAndAPadPluggedBackInSteersAgain) {
    PlugWithStick(32767);
    Frames(30);
    ASSERT_EQ(g_input.lastDevice, 1);
    ASSERT_NE(g_world.player, nullptr);
    EXPECT_GT(g_world.player->vy, 2.0) << "the stick steers down";

    pad->Unplug();
    Frames(90);
    ASSERT_NE(g_world.player, nullptr);
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(g_input.padHold[bit], 0)
            << "bit " << bit << " is still held by a pad that is gone";
    }
    EXPECT_LT(std::abs(g_world.player->vy), 0.2) << "nothing steers any more";

    PlugWithStick(-32768);
    Frames(30);
    EXPECT_LT(g_world.player->vy, -2.0) << "a pad plugged back in steers up";
}

// ---- Runs under limits the player's shell may set (prlimit in the child): too little address
// space for the souls, and a file-size limit below the souls file.

struct LimitedRun {
    std::string name;
    int souls;                        // in items.dat before the run; 0: the three earlier ones
    std::vector<std::string> limits;  // prlimit options
    bool endsByItself;                // the souls do not fit: the run ends before a frame
    const char* stderrMustHave;       // nullptr: nothing asked
};

void PrintTo(const LimitedRun& row, std::ostream* out) {
    *out << row.name;
}

// The game alone maps some 270 MB of address space (libraries, the SoundFont, thread stacks and
// heaps); below that its music thread cannot start at all. 300 MB leaves room for some
// hundred thousand souls, 360 MB for a few hundred thousand with little to spare for a save.
constexpr const char* kAddressSpace300Mb = "--as=314572800";
constexpr const char* kAddressSpace360Mb = "--as=377487360";

std::vector<LimitedRun> LimitedRuns() {
    return {
        {"AddressSpaceTooSmallForAMillionSouls",
         1000000,
         {kAddressSpace300Mb},
         true,
         "./save/items.dat holds more souls than this game may keep in memory"},
        {"AddressSpaceTight150kSouls", 150000, {kAddressSpace360Mb}, false, nullptr},
        {"AddressSpaceTight250kSouls", 250000, {kAddressSpace360Mb}, false, nullptr},
        // Needs the kit to ignore SIGXFSZ (the write then fails with EFBIG, as a full disk).
        {"FileSizeLimitBelowTheSoulsFile", 20000, {"--fsize=524288"}, false, "File too large"},
    };
}

using LimitedRunTest = RunTest<LimitedRun>;

TEST_P(LimitedRunTest, EndsCleanlyAndTheSoulsFileIsIntactOrComplete) {
    const LimitedRun& row = GetParam();
    if (test::kSanitizerFactor > 1 && row.limits.front().starts_with("--as=")) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow";
    }
    const fs::path& d = dir.path();
    PrepareSaveFolder(d);
    if (row.souls > 0) {
        WriteFile(d / "save/items.dat", ManySouls(row.souls));
    }
    const std::string itemsBefore = test::ReadFile(d / "save/items.dat");
    std::map<std::string, std::string> env = test::HeadlessEnv();
    env["ROWCRAFT_LOG"] = "1";
    std::vector<std::string> launcher = {"/usr/bin/prlimit"};
    launcher.insert(launcher.end(), row.limits.begin(), row.limits.end());
    launcher.push_back("--");
    test::GameProcess game(test::GameExecutable(), d, env, false, launcher);
    test::ProcessResult result;
    if (row.endsByItself) {
        result = game.Wait(120s);
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.stderrText;
        EXPECT_EQ(result.exitCode, kExitSoulsDoNotFit) << result.stderrText;
    } else {
        // Until a lost boat's soul was saved, or its save was told to have failed.
        for (int n = 0; n < 400 && game.Running(); ++n) {
            std::this_thread::sleep_for(100ms);
            if (game.ReadStderr().find("could not be saved") != std::string::npos ||
                test::ReadFile(d / "save/items.dat") != itemsBefore) {
                break;
            }
        }
        ASSERT_TRUE(game.Running()) << "ended early:\n" << game.ReadStderr();
        test::TerminatedRun run;
        ASSERT_NO_FATAL_FAILURE(QuitBySigterm(game, run, 120s));
        result = run.result;
    }
    EXPECT_EQ(result.stderrText.find("terminate called"), std::string::npos) << result.stderrText;
    EXPECT_LT(result.peakMemoryKb, kMostKilobytes);
    if (row.stderrMustHave != nullptr) {
        EXPECT_NE(result.stderrText.find(row.stderrMustHave), std::string::npos)
            << result.stderrText;
    }
    EXPECT_TRUE(test::TemporaryFiles(d / "save").empty());
    const std::string items = test::ReadFile(d / "save/items.dat");
    if (row.endsByItself) {
        EXPECT_TRUE(items == itemsBefore) << "items.dat is not as it was";
    } else if (items != itemsBefore) {
        ExpectWellFormedSouls(items, std::max(row.souls, 3));  // written whole, or not at all
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitedRunTest, ::testing::ValuesIn(LimitedRuns()), kRowName);

}  // namespace
