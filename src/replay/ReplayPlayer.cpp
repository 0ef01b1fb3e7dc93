#include "replay/ReplayPlayer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Folders.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/TestHooks.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "replay/WorldHash.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Inject(const ReplayInput& input) {
    kit::ClearTestKeys();
    for (int code : input.keys) {
        kit::SetTestKey(code, true);
    }
    kit::SetWindowActiveForTest(input.active);
    kit::SetTestPad(input.padConnected, input.pad);
}

// The replay's own save folder, fresh and filled with the recording's starting saves, and `res`
// as the res folder; both folders go back as they were when it goes.
class ScopedReplayFolder {
public:
    ScopedReplayFolder(const Replay& replay, const std::string& resFolder) {
        std::string pattern = (fs::temp_directory_path() / "rowcraft-replay-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        const fs::path saveFolder = path_ / "save";
        fs::create_directory(saveFolder);
        for (const auto& [name, contents] : replay.saveFiles) {
            std::ofstream(saveFolder / fs::path(name).filename(), std::ios::binary) << contents;
        }
        SetResFolder(resFolder);
        SetSaveFolder(saveFolder.string());
    }
    ~ScopedReplayFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScopedReplayFolder(const ScopedReplayFolder&) = delete;
    ScopedReplayFolder& operator=(const ScopedReplayFolder&) = delete;

private:
    FoldersKept kept_;
    fs::path path_;
};

const char* KindName(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

// The back buffer as a PNG at `path`, written beside it and renamed into place; only over what
// ShotPathProblem allows, looked at again just before the rename.
bool WriteScreenshot(const fs::path& path) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(g_screenWidth) * g_screenHeight);
    if (!kit::ReadBackBuffer(pixels.data())) {
        return false;
    }
    const fs::path partial = path.string() + ".partial-" + std::to_string(getpid());
    std::error_code error;
    if (kit::WritePng(partial.string(), pixels.data(), g_screenWidth, g_screenHeight) &&
        ShotPathProblem(path.string()).empty()) {
        fs::rename(partial, path, error);
        if (!error) {
            return true;
        }
    }
    fs::remove(partial, error);
    return false;
}

}  // namespace

std::string ShotPathProblem(const std::string& path) {
    std::error_code error;
    const fs::file_status target = fs::status(path, error);
    if (target.type() == fs::file_type::not_found || target.type() == fs::file_type::regular) {
        return "";  // a dangling link is replaced like a new name
    }
    if (error) {
        return "not to be looked at (" + error.message() + ")";
    }
    const std::string kind = KindName(target.type());
    return fs::is_symlink(fs::symlink_status(path, error)) ? "a link to " + kind : kind;
}

namespace {

// Feeds the recorded input changes in on their frames, compares the world with the recorded
// hashes and draws only the frame asked for (drawing changes nothing in the world); the test
// clock moves on as a real frame would.
class PlaybackWatcher : public PassWatcher {
public:
    PlaybackWatcher(const Replay& replay, std::int64_t shotFrame, fs::path shotFile,
                    ReplayResult* result)
        : replay_(replay),
          change_(replay.changes.begin()),
          shotFrame_(shotFrame),
          shotFile_(std::move(shotFile)),
          result_(result) {}

    void PassStarting() override {
        if (change_ != replay_.changes.end() && change_->first == frame) {
            Inject(change_->second);
            paused_ = change_->second.paused;
            ++change_;
        }
    }
    // The shared souls join where they joined in the recording; no harbour is asked.
    std::vector<records::ItemRow> SharedSoulsJoining() override {
        const auto joining = replay_.shared.find(frame);
        return joining == replay_.shared.end() ? std::vector<records::ItemRow>{} : joining->second;
    }
    // The recording says where the game stood paused, whatever the settings here would say.
    bool PauseThisPass(bool /*asked*/) override { return paused_; }
    bool DrawsPass(bool) const override { return frame == shotFrame_; }
    void PictureDrawn() override {
        if (frame == shotFrame_) {
            result_->shotWritten = WriteScreenshot(shotFile_);
        }
    }
    void WorkEnded(bool /*drawn*/) override {
        const auto recorded = replay_.hashes.find(frame + 1);
        if (recorded == replay_.hashes.end()) {
            return;
        }
        ++result_->hashesChecked;
        if (!result_->diverged() && HashWorld() != recorded->second) {
            result_->divergedAtHash = recorded->first;
        }
    }

    std::int64_t frame = 0;

private:
    const Replay& replay_;
    std::map<std::int64_t, ReplayInput>::const_iterator change_;
    bool paused_ = false;
    std::int64_t shotFrame_;
    fs::path shotFile_;
    ReplayResult* result_;
};

}  // namespace

std::int64_t ReplayResult::DivergedSecond() const {
    // The hash after N passes covers the second that ended with pass N.
    return diverged() ? divergedAtHash / kReplayHashInterval - 1 : -1;
}

ReplayResult RunReplay(const Replay& replay, const std::string& resFolder, std::int64_t shotFrame,
                       const std::string& shotPath) {
    const fs::path shotFile = shotPath.empty() ? fs::path() : fs::absolute(shotPath);
    ScopedReplayFolder folder(replay, resFolder);
    RunSession run(replay.seed, RunSession::Music::NoPlayer);
    if (replay.saveFiles.count(records::kHarbourCacheFileName) != 0) {
        run.LoadSharedCache();
    }
    run.Load();
    ReplayResult result;
    PlaybackWatcher watcher(replay, shotFrame, shotFile, &result);
    for (std::int64_t frame = 0; frame < replay.frames; ++frame) {
        watcher.frame = frame;
        const bool goOn = RunPass(watcher);
        result.frames = frame + 1;
        if (!goOn) {
            // The recorded player may have quit with Escape; anything else came from outside.
            result.interrupted = g_quitRequested == 0;
            break;
        }
    }
    result.worldHash = HashWorld();
    run.WriteSaves();
    result.statsHash = HashText(ReadWholeFile(records::StatsPath()));
    result.itemsHash = HashText(ReadWholeFile(records::ItemsPath()));
    return result;
}
