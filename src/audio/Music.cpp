#include "audio/Music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "audio/MidiPlayer.h"
#include "base/ErrorReport.h"
#include "base/Folders.h"
#include "base/NumberText.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "kit/Log.h"

MusicState::MusicState() {
    for (auto& slot : bgmSlots) {
        slot = -1;
    }
}
MusicState g_music;
float& g_focusDim = g_music.focusDim;

namespace {

constexpr std::int32_t kUnregistered = -1;
constexpr std::int32_t kRegistered = -2;
constexpr int kRegisterOption = 1;
constexpr int kPlayOption = 3;
constexpr float kDimStep = 1.0f / 60.0f;

bool IsSlotId(long id) {
    return id >= 0 && id < 256;
}

// TAB runs separate the fields; leading TABs are skipped.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of('\t', pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = line.find('\t', start);
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        pos = end == std::string::npos ? line.size() : end;
    }
    return fields;
}

// The leading integer of a text: blanks skipped, reading stops at the first non-digit, text
// without a number reads as 0. Large values saturate rather than overflow.
long LeadingInteger(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = std::min(value * 10 + (text[pos] - '0'), 1L << 40);
    }
    return negative ? -value : value;
}

void RegisterPiece(const std::string& line) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2) {
        return;
    }
    const long id = LeadingInteger(fields[0]);
    if (!IsSlotId(id)) {
        return;
    }
    const std::string path = ResPath("bgm/" + fields[1] + ".mid");
    if (MidiPlayer::Get().Register(path.c_str(), kRegisterOption, static_cast<int>(id)) == 0) {
        g_music.bgmSlots[id] = kRegistered;
    } else {
        kit::LogLine("▽OOPS▽ BGM: " + path + " は結局読み込めなかった！\n");
    }
}

void StepFocusDim() {
    if (!kit::IsWindowActive() || g_music.held) {
        if (g_focusDim < 1.0f) {
            g_focusDim += kDimStep;
        } else {
            g_focusDim = 1.0f;
        }
    } else if (g_focusDim > 0.0f) {
        g_focusDim -= kDimStep;
        if (g_focusDim <= 0.0f) {
            g_focusDim = 0.0f;
        }
    }
}

}  // namespace

bool LoadMusicList() {
    kit::LineReader reader;
    if (!reader.Open(ResPath("bgm/list.ini"))) {
        return true;
    }
    while (!reader.AtEnd()) {
        RegisterPiece(reader.ReadLine());
    }
    reader.Close();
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

void UpdateMusic() {
    StepFocusDim();
    const float share = static_cast<float>(g_music.volumePercent) / 100.0f;  // 1 exactly at 100
    const float scale = g_music.baseVolume * share * -127.0f;
    const int level = static_cast<int>(std::trunc((1.0 - g_focusDim * 0.7) * scale));
    MidiPlayer::Get().SetVolume(-127 - level);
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
