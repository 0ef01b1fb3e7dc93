/*
 * Records a run's input as text, and plays such text back through RunPass to see where the world
 * ends up. The recorder writes the seed, the save files as found and then one line for each change
 * of input; ParseReplay turns that text into a Replay. RunReplay plays it in a temporary folder,
 * where PlaybackWatcher injects each change as its pass starts, and returns hashes of the world
 * and of both save files. The recorder, FormatReplay and ParseReplay share one text layout, so
 * they must change together.
 */
#include "app/Replay.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <typeinfo>

#include "app/FramePass.h"
#include "app/Game.h"
#include "app/Pacing.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/InputState.h"
#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/Random.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

// ParseReplay compares the whole first line with this, so altering it makes it refuse every
// recording already written.
constexpr const char* kMagic = "rowcraft-replay 1";
const char* const kSaveNames[] = {"stats.dat", "items.dat"};

// A missing file and an empty one both give an empty string; only `found` tells them apart.
std::string ReadWholeFile(const fs::path& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    *found = in.is_open();
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ReplayInput CurrentInput() {
    ReplayInput input;
    input.active = kit::IsWindowActive();
    unsigned char keys[256] = {};
    if (kit::GetKeyboardState(keys)) {
        // Codes are gathered in rising order, so the same keys held always give equal vectors in
        // operator==.
        for (int code = 0; code < 256; ++code) {
            if (keys[code] != 0) {
                input.keys.push_back(code);
            }
        }
    }
    input.padConnected = kit::GetPadCount() > 0 && kit::GetPadState(&input.pad);
    // An absent pad is recorded in its default state, so leftover values cannot look like a change
    // of input.
    if (!input.padConnected) {
        input.pad = kit::PadState();
    }
    return input;
}

// One line holds the frame, active flag, keys, pad flag, pad bits, both stick axes and hat. Keys
// and pad bits are hexadecimal, the rest decimal: keys 28 and 200 become "1c+c8". With no key held
// a "-" stands in, because ParseInput reads fields split by spaces and an empty one would shift
// the rest.
std::string FormatInput(std::int64_t frame, const ReplayInput& input) {
    std::ostringstream line;
    line << frame << ' ' << (input.active ? 1 : 0) << ' ';
    if (input.keys.empty()) {
        line << '-';
    }
    for (std::size_t i = 0; i < input.keys.size(); ++i) {
        line << (i > 0 ? "+" : "") << std::hex << input.keys[i] << std::dec;
    }
    line << ' ' << (input.padConnected ? 1 : 0) << ' ' << std::hex << input.pad.bits << std::dec
         << ' ' << input.pad.stickX << ' ' << input.pad.stickY << ' ' << input.pad.hat;
    return line.str();
}

// On false, `frame` and `input` may be partly filled, so use them only after true.
bool ParseInput(const std::string& line, std::int64_t* frame, ReplayInput* input) {
    std::istringstream in(line);
    int active = 0;
    int pad = 0;
    std::string keys;
    in >> *frame >> active >> keys >> pad >> std::hex >> input->pad.bits >> std::dec >>
        input->pad.stickX >> input->pad.stickY >> input->pad.hat;
    if (!in) {
        return false;
    }
    input->active = active != 0;
    input->padConnected = pad != 0;
    input->keys.clear();
    if (keys != "-") {
        std::istringstream codes(keys);
        std::string code;
        while (std::getline(codes, code, '+')) {
            char* end = nullptr;
            const long value = std::strtol(code.c_str(), &end, 16);
            // Key codes index the 256-entry keyboard state, so "ff" (255) passes while "100" (256)
            // and "1g" are refused.
            if (code.empty() || *end != '\0' || value < 0 || value > 255) {
                return false;
            }
            input->keys.push_back(static_cast<int>(value));
        }
    }
    return true;
}

// Continues from the hash passed in, so the order of the calls matters as much as the data.
void Feed(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;  // FNV-1a
    }
}

// Hashes the raw bytes of the value, so its width counts too: changing a field from 32 to 64 bits
// changes the hash. Pass plain numbers only, as padding bytes in a struct would make it vary.
template <typename T>
void FeedValue(std::uint64_t& hash, T value) {
    Feed(hash, &value, sizeof value);
}

std::string Hex(std::uint64_t hash) {
    // Sixteen hexadecimal digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string HashText(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    Feed(hash, text.data(), text.size());
    return Hex(hash);
}

// Starts with the name of the object's actual class, so two kinds with equal numbers still differ.
// The compiler chooses that name, so hashes compare only between builds that spell it alike.
void FeedObject(std::uint64_t& hash, CObject* object) {
    const char* name = typeid(*object).name();
    Feed(hash, name, std::strlen(name));
    for (double value : {object->x, object->y, object->vx, object->vy, object->hitW, object->hitH,
                         object->GetSpeed(), object->GetMaxSpeed()}) {
        FeedValue(hash, value);
    }
    for (std::int32_t value : {object->category, object->side, object->Age(),
                               std::int32_t{object->dying}, object->GetHP(), object->GetMaxHP()}) {
        FeedValue(hash, value);
    }
    if (auto* stats = dynamic_cast<CPLStats*>(object)) {
        for (double value : {stats->maxDistance, stats->record, stats->distance, stats->speed}) {
            FeedValue(hash, value);
        }
    }
}

// Each recorded input is the full state, not a difference, so the keys are cleared first: a code
// missing from the list means that key is up.
void Inject(const ReplayInput& input) {
    kit::ClearTestKeys();
    for (int code : input.keys) {
        kit::SetTestKey(code, true);
    }
    kit::SetWindowActiveForTest(input.active);
    kit::SetTestPad(input.padConnected, input.pad);
}

// Gives a replay its own working folder with "save" and "res" in it, so relative paths reach the
// recorded saves and not the player's. It changes the working directory of the whole process for
// as long as it lives.
class ScopedReplayFolder {
public:
    ScopedReplayFolder(const Replay& replay, const std::string& resFolder) {
        previous_ = fs::current_path();
        // mkdtemp fills in the X's in place, so it needs a string it may write to.
        std::string pattern = (fs::temp_directory_path() / "rowcraft-replay-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        fs::create_directory(path_ / "save");
        // The link needs an absolute target: a relative one would be looked up from the temporary
        // folder.
        fs::create_directory_symlink(fs::absolute(resFolder), path_ / "res");
        for (const auto& [name, contents] : replay.saveFiles) {
            // Only the last part of the name is used, so an entry with folders in its name still
            // lands in "save".
            std::ofstream(path_ / "save" / fs::path(name).filename(), std::ios::binary) << contents;
        }
        fs::current_path(path_);
    }
    ~ScopedReplayFolder() {
        // Step out of the folder before removing it. remove_all deletes the "res" link itself and
        // not the files it points to, and the error code keeps a failed removal from throwing out
        // of the destructor.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScopedReplayFolder(const ScopedReplayFolder&) = delete;
    ScopedReplayFolder& operator=(const ScopedReplayFolder&) = delete;

private:
    fs::path previous_;
    fs::path path_;
};

void WriteScreenshot(const std::string& path) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(g_screenWidth) * g_screenHeight);
    if (kit::ReadBackBuffer(pixels.data())) {
        kit::WritePng(path, pixels.data(), g_screenWidth, g_screenHeight);
    }
}

}  // namespace

// Decides whether RecordFrame writes a line, so a field added to the input must be compared here
// or its changes go unrecorded.
bool ReplayInput::operator==(const ReplayInput& other) const {
    return active == other.active && keys == other.keys && padConnected == other.padConnected &&
           pad.bits == other.pad.bits && pad.stickX == other.pad.stickX &&
           pad.stickY == other.pad.stickY && pad.hat == other.pad.hat;
}

// Build it before the run writes its saves, since playback starts from the contents copied here.
// With ROWCRAFT_RECORD unset or empty, nothing is opened or written.
ReplayRecorder::ReplayRecorder(std::uint32_t seed) {
    const char* path = std::getenv("ROWCRAFT_RECORD");
    if (path == nullptr || *path == '\0') {
        return;
    }
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) {
        return;
    }
    out_ << kMagic << "\nseed " << seed << '\n';
    for (const char* name : kSaveNames) {
        bool found = false;
        const std::string contents = ReadWholeFile(fs::path("save") / name, &found);
        if (found) {
            // The byte count goes first because the contents may hold line ends or even a line
            // reading "frames"; ParseReplay reads by count and not by line.
            out_ << "file " << name << ' ' << contents.size() << '\n' << contents << '\n';
        }
    }
    out_ << "frames\n";
}

void ReplayRecorder::RecordFrame() {
    if (!recording()) {
        return;
    }
    const ReplayInput input = CurrentInput();
    // A key held on frames 5 to 9 gives just two lines, at 5 and at 10. The first frame is written
    // even if it equals the default input.
    if (first_ || !(input == last_)) {
        out_ << FormatInput(frame_, input) << '\n';
        last_ = input;
        first_ = false;
    }
    // Counts unchanged frames too, so the numbers match the pass index in RunReplay.
    ++frame_;
}

void ReplayRecorder::Finish() {
    if (recording()) {
        // By now the counter is the number of frames: "end 300" covers frames 0 to 299.
        out_ << "end " << frame_ << '\n';
        out_.close();
    }
}

std::string FormatReplay(const Replay& replay) {
    std::ostringstream out;
    out << kMagic << "\nseed " << replay.seed << '\n';
    for (const auto& [name, contents] : replay.saveFiles) {
        out << "file " << name << ' ' << contents.size() << '\n' << contents << '\n';
    }
    out << "frames\n";
    for (const auto& [frame, input] : replay.changes) {
        out << FormatInput(frame, input) << '\n';
    }
    out << "end " << replay.frames << '\n';
    return out.str();
}

// Clears `replay` first, so after false it holds only what was read before the bad line. Before
// "frames", lines with an unknown first word are skipped; after it, a line must be "end" or a
// valid input.
bool ParseReplay(const std::string& text, Replay* replay, std::string* error) {
    std::istringstream in(text);
    std::string line;
    *replay = Replay();
    if (!std::getline(in, line) || line != kMagic) {
        *error = "not a replay of this version";
        return false;
    }
    bool inFrames = false;
    bool ended = false;
    std::int64_t lastFrame = -1;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (!inFrames && word == "seed") {
            words >> replay->seed;
        } else if (!inFrames && word == "file") {
            std::string name;
            std::size_t size = 0;
            words >> name >> size;
            // No entry can be longer than the whole text; checking this first keeps a damaged
            // count from asking for a huge block of memory.
            if (!words || size > text.size()) {
                *error = "bad file entry";
                return false;
            }
            std::string contents(size, '\0');
            in.read(contents.data(), static_cast<std::streamsize>(size));
            in.ignore(1);  // the line end after the contents
            replay->saveFiles[name] = contents;
        } else if (!inFrames && word == "frames") {
            inFrames = true;
        } else if (inFrames && word == "end") {
            words >> replay->frames;
            ended = true;
            break;
        } else if (inFrames) {
            std::int64_t frame = 0;
            ReplayInput input;
            // Frames must rise strictly, as playback walks the changes forward only. After frame
            // 12, both 12 and 7 are refused, and the start value of -1 rules out negative frames.
            if (!ParseInput(line, &frame, &input) || frame <= lastFrame) {
                *error = "bad frame line: " + line;
                return false;
            }
            replay->changes[frame] = input;
            lastFrame = frame;
        }
    }
    // With a last change on frame 41 this gives 42 frames; with no input lines it gives 0.
    if (!ended) {
        // A recording cut short by a crash still replays up to its last change.
        replay->frames = lastFrame + 1;
    }
    return true;
}

std::string HashWorld() {
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto* list : {&g_objectList, &g_newObjects, &g_popDamageList, &g_newPopDamages}) {
        // The size goes in ahead of the objects, so moving one from the end of a list to the start
        // of the next changes the hash.
        FeedValue(hash, list->size());
        for (CObject* object : *list) {
            FeedObject(hash, object);
        }
    }
    FeedValue(hash, g_rockCountdown);
    FeedValue(hash, g_cameraX);
    FeedValue(hash, g_lastDevice);
    return Hex(hash);
}

namespace {

// Feeds the recorded input changes in on their frames and draws only the frame asked for
// (drawing changes nothing in the world); the test clock moves on as a real frame would.
class PlaybackWatcher : public PassWatcher {
public:
    // Keeps a reference to the replay and an iterator into its changes, so the replay must outlive
    // the watcher and stay unmodified.
    PlaybackWatcher(const Replay& replay, std::int64_t shotFrame, std::string shotFile)
        : replay_(replay),
          change_(replay.changes.begin()),
          shotFrame_(shotFrame),
          shotFile_(std::move(shotFile)) {}

    void PassStarting() override {
        // Applies at most one change per pass and only on its exact frame. Frames must therefore
        // go up by one from 0: a skipped change would hold back all that follow.
        if (change_ != replay_.changes.end() && change_->first == frame) {
            Inject(change_->second);
            ++change_;
        }
    }
    void InputRead() override { g_lateFrames = frame == shotFrame_ ? 0 : 1; }
    void PictureDrawn() override {
        // A negative shot frame never matches, so no picture is written.
        if (frame == shotFrame_) {
            WriteScreenshot(shotFile_);
        }
    }

    std::int64_t frame = 0;

private:
    const Replay& replay_;
    std::map<std::int64_t, ReplayInput>::const_iterator change_;
    std::int64_t shotFrame_;
    std::string shotFile_;
};

}  // namespace

ReplayResult RunReplay(const Replay& replay, const std::string& resFolder, std::int64_t shotFrame,
                       const std::string& shotPath) {
    // Resolved before the working directory changes; a relative path would otherwise end up in the
    // temporary folder and be deleted with it.
    const std::string shotFile = shotPath.empty() ? "" : fs::absolute(shotPath).string();
    ScopedReplayFolder folder(replay, resFolder);
    // Seeds the random numbers before InitGame, so what start-up draws from them follows the
    // recorded seed too.
    ResetGame(replay.seed);
    MarkAllMusicRegistered();
    InitGame();
    PlaybackWatcher watcher(replay, shotFrame, shotFile);
    ReplayResult result;
    for (std::int64_t frame = 0; frame < replay.frames; ++frame) {
        watcher.frame = frame;
        const bool goOn = RunPass(watcher);
        // The pass that ends the run counts as well: stopping on frame 9 gives 10.
        result.frames = frame + 1;
        if (!goOn) {
            break;
        }
    }
    // Taken before ClearWorld, while the objects are still there to be hashed.
    result.worldHash = HashWorld();
    SaveItems();
    // The save worker may still be writing, so finish before the files are read back.
    FinishSaves();
    bool found = false;
    // `found` is not looked at, so a missing file hashes the same as an empty one.
    result.statsHash = HashText(ReadWholeFile("save/stats.dat", &found));
    result.itemsHash = HashText(ReadWholeFile("save/items.dat", &found));
    ClearWorld();
    ClearSoundInstances();
    return result;
}
