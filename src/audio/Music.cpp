#include "audio/Music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "audio/MidiPlayer.h"
#include "base/ErrorReport.h"
#include "base/Folders.h"
#include "base/NumberText.h"
#include "base/TextLines.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/Sound.h"

MusicState::MusicState() {
    for (auto& slot : bgmSlots) {
        slot = -1;
    }
}
MusicState g_music;

namespace {

constexpr std::int32_t kUnregistered = -1;
constexpr std::int32_t kRegistered = -2;
constexpr int kRegisterOption = 1;
constexpr int kPlayOption = 3;
constexpr float kDimStep = 1.0f / 60.0f;

bool IsSlotId(std::int64_t id) {
    return id >= 0 && id < 256;
}

// The leading integer of a text: blanks skipped, reading stops at the first non-digit, text
// without a number reads as 0. Large values saturate rather than overflow, in 64 bits on every
// build (a page's long has 32).
std::int64_t LeadingInteger(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), std::int64_t{1} << 40);
    }
    return negative ? -value : value;
}

// TAB runs separate the fields; leading TABs are skipped.
void RegisterPiece(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line, '\t', EmptyFields::Dropped);
    if (fields.size() < 2) {
        return;
    }
    const std::int64_t id = LeadingInteger(std::string(fields[0]));
    if (!IsSlotId(id)) {
        return;
    }
    const std::string path = ResPath("bgm/" + std::string(fields[1]) + ".mid");
    if (MidiPlayer::Get().Register(path.c_str(), kRegisterOption, static_cast<int>(id)) == 0) {
        g_music.bgmSlots[id] = kRegistered;
    } else {
        kit::LogLine("▽OOPS▽ BGM: " + path + " は結局読み込めなかった！\n");
    }
}

// Fades `dim` a step towards 1 while `towards` holds, back towards 0 otherwise.
void StepDim(float& dim, bool towards) {
    if (towards) {
        if (dim < 1.0f) {
            dim += kDimStep;
        } else {
            dim = 1.0f;
        }
    } else if (dim > 0.0f) {
        dim -= kDimStep;
        if (dim <= 0.0f) {
            dim = 0.0f;
        }
    }
}

}  // namespace

LineRules MusicListRules() {
    LineRules rules;
    rules.ends = LineEnds::CrLf;
    rules.longestLine = 255;
    rules.largestFile = kit::kMaxAssetBytes;
    return rules;
}

std::vector<std::string> ReadMusicList(const std::string& path) {
    std::vector<std::string> found;
    TextLines lines = TextLines::OfFile(path, MusicListRules());
    for (std::string_view line; lines.Next(&line);) {
        // Lines are C text to their readers (a name becomes a path handed to a C call), so a
        // NUL byte ends what the line says.
        found.emplace_back(line.substr(0, line.find('\0')));
    }
    const TextReadReport& report = lines.report();
    if (report.outcome == TextReadOutcome::NotAFile) {
        kit::LogLine(path + ": not a regular file, not read");
    } else if (report.outcome == TextReadOutcome::TooLarge) {
        kit::LogLine(path + ": " + report.reason + ", more than the " +
                     std::to_string(kit::kMaxAssetBytes) + " an asset may have, not read");
    }
    return found;
}

bool LoadMusicList() {
    for (const std::string& line : ReadMusicList(ResPath("bgm/list.ini"))) {
        RegisterPiece(line);
    }
    return true;
}

bool PlayMusic(std::int32_t id) {
    // An id outside the table cannot have been registered either.
    if (!IsSlotId(id) || g_music.bgmSlots[id] == kUnregistered) {
        const std::string number = NumberToText(id, 1);
        ReportError("BGM ID: 「" + number + "」 はリスト上に存在しない！\nMusic id " + number +
                    " is not in the music list (res/bgm/list.ini).");
        return false;
    }
    if (g_music.currentBgm == id) {
        return true;
    }
    g_music.currentBgm = id;
    MidiPlayer::Get().Play(kPlayOption, id);
    return true;
}

void StopMusic() {
    MidiPlayer::Get().Stop();
    g_music.currentBgm = 0;
}

int MusicMasterLevel() {
    if (g_music.volumePercent <= 0) {
        return kSilentMasterLevel;
    }
    // The level at full volume, dimmed for an inactive window as it always was: -39 at rest.
    const float scale = g_music.baseVolume * -127.0f;
    const int level = static_cast<int>(std::trunc((1.0 - g_music.focusDim * 0.7) * scale));
    // Each master step is a decibel, so the setting's curve and the pause add on in steps.
    const double shift = kit::VolumeSettingDecibels(g_music.volumePercent) +
                         static_cast<double>(g_music.holdDim) * kHeldMusicDb;
    const int master = -127 - level + static_cast<int>(std::lround(shift));
    return std::max(master, kSilentMasterLevel);
}

void UpdateMusic() {
    StepDim(g_music.focusDim, !kit::IsWindowActive());
    StepDim(g_music.holdDim, g_music.held);
    MidiPlayer::Get().SetVolume(MusicMasterLevel());
}

void HoldMusic(bool held) {
    g_music.held = held;
}

void SetMusicVolume(int percent) {
    g_music.volumePercent = std::clamp(percent, 0, 100);
}

void ResetMusic() {
    g_music = MusicState();
}

void MarkAllMusicRegistered() {
    for (auto& slot : g_music.bgmSlots) {
        slot = kRegistered;
    }
}
