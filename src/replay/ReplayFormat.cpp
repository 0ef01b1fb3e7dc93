/*
 * Reads a replay's text into a Replay and writes one back as text. ParseReplay gives the text to a
 * ReplayParser, which goes through it once: version, seed, save files, then the lines of play up
 * to "end" or the end of the text. Each line of play has a place in one rising order, which the
 * parser enforces and FormatReplay uses to merge its three maps. The Format functions for single
 * lines serve both FormatReplay and a recorder that writes as the game runs, so whatever they
 * write has to stay within what the parser accepts.
 */
#include "replay/ReplayFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>

#include "base/TextLines.h"
#include "kit/NumberChars.h"
#include "records/SaveLayout.h"

namespace {

// The space at the end belongs to it: the version number follows directly, and ParseVersion reads
// everything after these characters as that number.
constexpr std::string_view kMagic = "rowcraft-replay ";
// What a pad reports: four stick directions and 24 buttons; the stick's travel; the hat's
// angle in hundredths of a degree.
constexpr std::int64_t kMaxPadBits = (std::int64_t{1} << 28) - 1;
constexpr int kStickTravel = 1000;
constexpr int kMaxHat = 35999;
constexpr std::size_t kWorldHashDigits = 16;

// The harbour's cache is a valid name only from version 4 on, so the version line must have been
// read before the first file line.
bool IsSaveName(std::string_view name, int version) {
    return std::find(records::kSaveFileNames.begin(), records::kSaveFileNames.end(), name) !=
               records::kSaveFileNames.end() ||
           (version >= kSharedReplayVersion && name == records::kHarbourCacheFileName);
}

// The shortest text that reads back as exactly the same double.
std::string ExactNumber(double value) {
    char text[64];
    const auto result = kit::PutShortest(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The whole word has to be used up, so "1.5x" fails, and infinities and NaN are refused even where
// the reader takes them.
bool ParseExact(std::string_view word, double* value) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = kit::ReadDouble(word.data(), end, *value);
    return !word.empty() && error == std::errc() && stop == end && std::isfinite(*value);
}

// The whole of `word` as a number in min..max; no signs, spaces or digits beyond it.
bool ParseNumber(std::string_view word, std::int64_t min, std::int64_t max, std::int64_t* value,
                 int base = 10) {
    // A minus sign does get through, since stick and hat values can be negative. Where `min` is 0,
    // the range check below refuses negative values.
    if (word.empty() || word[0] == '+') {
        return false;
    }
    const char* end = word.data() + word.size();
    // from_chars stops at the first character that is no digit of the base, so "12x" fails on
    // `stop`, as does "0x1f" in base 16. A number too large for 64 bits comes back as an error.
    const auto [stop, error] = std::from_chars(word.data(), end, *value, base);
    return error == std::errc() && stop == end && *value >= min && *value <= max;
}

// Lower case only: playback compares hashes as text, where the same value in capitals would count
// as different.
bool IsWorldHash(std::string_view word) {
    return word.size() == kWorldHashDigits && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Words split at single spaces; two spaces in a row give an empty word, which no field takes.
std::vector<std::string_view> Words(std::string_view line, char separator = ' ') {
    return SplitFields(line, separator, EmptyFields::Kept);
}

bool ParseFlag(std::string_view word, bool* flag) {
    std::int64_t value = 0;
    if (!ParseNumber(word, 0, 1, &value)) {
        return false;
    }
    *flag = value != 0;
    return true;
}

// Scan codes held: "-" for none, else ascending hexadecimal codes joined by '+'.
bool ParseKeys(std::string_view word, std::vector<int>* keys) {
    keys->clear();
    if (word == "-") {
        return true;
    }
    for (std::string_view code : Words(word, '+')) {
        std::int64_t value = 0;
        // Strictly ascending, so a code given twice fails too and each set of keys has just one
        // list, which ReplayInput's comparison relies on. "1e+2a" gives 30 and 42; "2a+1e" fails
        // because 30 is not above 42. An empty code, as in "1e++2a", fails in ParseNumber.
        if (!ParseNumber(code, 0, 255, &value, 16) || (!keys->empty() && value <= keys->back())) {
            return false;
        }
        keys->push_back(static_cast<int>(value));
    }
    return true;
}

// Reads words[3] to words[7] without looking at the count; ParseChange makes sure of at least
// eight words first.
bool ParsePad(const std::vector<std::string_view>& words, ReplayInput* input) {
    std::int64_t bits = 0;
    std::int64_t stickX = 0;
    std::int64_t stickY = 0;
    std::int64_t hat = 0;
    if (!ParseFlag(words[3], &input->padConnected) ||
        !ParseNumber(words[4], 0, kMaxPadBits, &bits, 16) ||
        !ParseNumber(words[5], -kStickTravel, kStickTravel, &stickX) ||
        !ParseNumber(words[6], -kStickTravel, kStickTravel, &stickY) ||
        !ParseNumber(words[7], -1, kMaxHat, &hat)) {
        return false;
    }
    // The ranges checked above fit the narrower types, so these casts lose nothing.
    input->pad.bits = static_cast<std::uint32_t>(bits);
    input->pad.stickX = static_cast<int>(stickX);
    input->pad.stickY = static_cast<int>(stickY);
    input->pad.hat = static_cast<int>(hat);
    // A recording notes a missing pad as one at rest.
    const kit::PadState rest;
    return input->padConnected || (input->pad.bits == rest.bits && input->pad.stickX == 0 &&
                                   input->pad.stickY == 0 && input->pad.hat == rest.hat);
}

// The text line by line, at LF only; a save file's bytes are taken whole, whatever they hold.
LineRules ReplayLines() {
    // A CR stays part of its line, so a file saved with CR LF ends already fails at the version,
    // where "3\r" is not a whole number.
    LineRules rules;
    rules.ends = LineEnds::Lf;
    return rules;
}

// Meant for one Parse call. It fills the Replay as it reads, so after a failure that holds
// whatever came before the bad line, and ParseReplay empties it. The last... fields carry the
// order of the lines from one to the next.
class ReplayParser {
public:
    ReplayParser(std::string_view text, Replay* replay)
        : lines_(text, ReplayLines()), replay_(replay) {}

    bool Parse() {
        std::string_view line;
        if (!lines_.Next(&line) || !ParseVersion(line)) {
            return Fail("not a replay of version 1 to 4");
        }
        if (!lines_.Next(&line) || !ParseSeed(line)) {
            return Fail("the second line must be \"seed N\", N in 0..4294967295");
        }
        // The loop also stops when the text runs out, hence the second look at the line below.
        while (lines_.Next(&line) && line != "frames") {
            if (!ParseFile(line)) {
                return false;
            }
        }
        if (line != "frames") {
            return Fail("no \"frames\" line");
        }
        while (lines_.Next(&line)) {
            const std::vector<std::string_view> words = Words(line);
            if (words[0] == "end") {
                return ParseEnd(words) && NothingAfterEnd();
            }
            // Whatever starts with neither word is taken for an input line, so an unknown keyword
            // is reported as a bad frame line.
            const bool parsed = words[0] == "hash"     ? ParseHash(words)
                                : words[0] == "shared" ? ParseShared(words)
                                                       : ParseChange(line, words);
            if (!parsed) {
                return false;
            }
        }
        // A recording cut short by a crash still replays up to what it holds.
        replay_->frames = LeastFrames();
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Returns false in every case, so that a caller can report and give up in one return
    // statement.
    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(lines_.number()) + ": " + what;
        return false;
    }

    bool ParseVersion(std::string_view line) {
        if (line.substr(0, kMagic.size()) != kMagic) {
            return false;
        }
        std::int64_t version = 0;
        // The comparison above has shown the line to be at least as long as the magic, so this
        // substr cannot throw. With nothing after the magic the word is empty and ParseNumber
        // refuses it.
        if (!ParseNumber(line.substr(kMagic.size()), 1, kSharedReplayVersion, &version)) {
            return false;
        }
        version_ = static_cast<int>(version);
        return true;
    }

    bool ParseSeed(std::string_view line) {
        const std::vector<std::string_view> words = Words(line);
        std::int64_t seed = 0;
        if (words.size() != 2 || words[0] != "seed" ||
            !ParseNumber(words[1], 0, std::numeric_limits<std::uint32_t>::max(), &seed)) {
            return false;
        }
        replay_->seed = static_cast<std::uint32_t>(seed);
        return true;
    }

    bool ParseFile(std::string_view line) {
        const std::vector<std::string_view> words = Words(line);
        std::int64_t size = 0;
        if (words.size() != 3 || words[0] != "file" || !IsSaveName(words[1], version_) ||
            !ParseNumber(words[2], 0, std::numeric_limits<std::int64_t>::max(), &size)) {
            return Fail("expected \"file stats.dat|items.dat BYTES\" or \"frames\"");
        }
        const std::string name(words[1]);
        // Looked up before the bytes are taken, because saveFiles[name] below would write over the
        // first copy.
        if (replay_->saveFiles.count(name) != 0) {
            return Fail(name + " given twice");
        }
        // The contents are taken by count, so they may hold line feeds or even a line reading
        // "frames". The line end after them is not part of the count.
        if (!lines_.TakeBytes(static_cast<std::size_t>(size), &replay_->saveFiles[name])) {
            return Fail(name + ": fewer bytes than announced, or no line end after them");
        }
        return true;
    }

    // Input lines and hash lines in the order the recorder wrote them.
    bool TakeTurn(std::int64_t position) {
        // Places are 3F for the hash after F passes, 3F+1 for the input of frame F and 3F+2 for
        // its shared souls. Input 59 is at 178, its souls at 179, the hash after 60 passes at 180
        // and input 60 at 181. A place equal to the last is refused as well, which rules out two
        // inputs or two hashes for one frame.
        if (position <= lastPosition_) {
            return false;
        }
        lastPosition_ = position;
        return true;
    }

    bool ParseChange(std::string_view line, const std::vector<std::string_view>& words) {
        std::int64_t frame = 0;
        ReplayInput input;
        // Version 3 may add the pause flag; a line without it reads as not paused.
        const std::size_t fields = words.size();
        // The field count comes first because the checks after it index the words. Nine fields
        // need version 3 or later; eight are accepted in every version and leave `paused` false.
        if ((fields != 8 && (fields != 9 || version_ < 3)) ||
            !ParseNumber(words[0], 0, kMaxReplayFrames - 1, &frame) ||
            !ParseFlag(words[1], &input.active) || !ParseKeys(words[2], &input.keys) ||
            !ParsePad(words, &input) || (fields == 9 && !ParseFlag(words[8], &input.paused))) {
            return Fail("bad frame line: " + std::string(line));
        }
        if (!TakeTurn(3 * frame + 1)) {
            return Fail("frame " + std::to_string(frame) + " out of order");
        }
        replay_->changes[frame] = input;
        lastChange_ = frame;
        return true;
    }

    bool ParseHash(const std::vector<std::string_view>& words) {
        std::int64_t frames = 0;
        // Only multiples of the interval pass: 60 and 120 do, 0 and 90 do not.
        if (version_ < 2 || words.size() != 3 ||
            !ParseNumber(words[1], kReplayHashInterval, kMaxReplayFrames, &frames) ||
            frames % kReplayHashInterval != 0 || !IsWorldHash(words[2])) {
            return Fail("bad hash line");
        }
        if (!TakeTurn(3 * frames)) {
            return Fail("hash after " + std::to_string(frames) + " frames out of order");
        }
        replay_->hashes[frames] = std::string(words[2]);
        lastHash_ = frames;
        return true;
    }

    // A shared soul joins after its pass's input line and before the next hash.
    bool ParseShared(const std::vector<std::string_view>& words) {
        std::int64_t frame = 0;
        std::int64_t type = 0;
        records::ItemRow soul;
        if (version_ < kSharedReplayVersion || words.size() != 5 ||
            !ParseNumber(words[1], 0, kMaxReplayFrames - 1, &frame) ||
            !ParseExact(words[2], &soul.x) || !ParseExact(words[3], &soul.y) ||
            !ParseNumber(words[4], 0, 1, &type)) {
            return Fail("bad shared soul line");
        }
        // Several souls may join in one pass: they share its place.
        const std::int64_t position = 3 * frame + 2;
        // Only shared lines have places of the form 3F+2, so a place equal to the last one means
        // another soul of the same pass.
        if (position != lastPosition_ && !TakeTurn(position)) {
            return Fail("shared soul of frame " + std::to_string(frame) + " out of order");
        }
        soul.type = static_cast<std::int32_t>(type);
        // Souls keep the order of their lines, and playback hands them over in that order.
        replay_->shared[frame].push_back(soul);
        lastShared_ = frame;
        return true;
    }

    // The fewest passes that cover every line read. An input or soul in frame F needs F+1 passes,
    // a hash after N passes needs N: with the last input at 130 and the last hash at 120 that is
    // 131.
    std::int64_t LeastFrames() const {
        return std::max({lastChange_ + 1, lastHash_, lastShared_ + 1});
    }

    bool ParseEnd(const std::vector<std::string_view>& words) {
        std::int64_t frames = 0;
        // The count may be higher than the lines need, since passes with unchanged input leave no
        // line.
        if (words.size() != 2 || !ParseNumber(words[1], LeastFrames(), kMaxReplayFrames, &frames)) {
            return Fail("\"end FRAMES\" must count every frame above, at most " +
                        std::to_string(kMaxReplayFrames));
        }
        replay_->frames = frames;
        return true;
    }

    bool NothingAfterEnd() {
        std::string_view line;
        return !lines_.Next(&line) || Fail("text after the end");
    }

    TextLines lines_;
    Replay* replay_;
    std::string error_;
    int version_ = 0;
    // -1 stands for none yet and makes LeastFrames count 0 passes; lastHash_ is a number of passes
    // already, so it starts at 0.
    std::int64_t lastChange_ = -1;
    std::int64_t lastHash_ = 0;
    std::int64_t lastShared_ = -1;
    // One below the place of frame 0's input, the earliest a line can have.
    std::int64_t lastPosition_ = 0;
};

}  // namespace

// The recorder writes an input line only when this finds a difference, so a new field has to be
// compared here or its changes go unrecorded.
bool ReplayInput::operator==(const ReplayInput& other) const {
    return active == other.active && keys == other.keys && padConnected == other.padConnected &&
           pad.bits == other.pad.bits && pad.stickX == other.pad.stickX &&
           pad.stickY == other.pad.stickY && pad.hat == other.pad.hat && paused == other.paused;
}

// `error` is written only on failure, and `replay` is then left empty rather than half filled.
bool ParseReplay(const std::string& text, Replay* replay, std::string* error) {
    *replay = Replay();
    ReplayParser parser(text, replay);
    if (parser.Parse()) {
        return true;
    }
    *error = parser.error();
    *replay = Replay();
    return false;
}

// `version` has to suit `saveFiles`: the parser refuses the harbour's cache below version 4.
std::string FormatReplayHeader(std::uint32_t seed,
                               const std::map<std::string, std::string>& saveFiles, int version) {
    std::ostringstream out;
    out << kMagic << version << "\nseed " << seed << '\n';
    for (const auto& [name, contents] : saveFiles) {
        out << "file " << name << ' ' << contents.size() << '\n' << contents << '\n';
    }
    out << "frames\n";
    return out.str();
}

std::string FormatInputLine(std::int64_t frame, const ReplayInput& input) {
    std::ostringstream line;
    line << frame << ' ' << (input.active ? 1 : 0) << ' ';
    if (input.keys.empty()) {
        line << '-';
    }
    for (std::size_t i = 0; i < input.keys.size(); ++i) {
        // std::hex stays in force on the stream, so each use is followed by std::dec to keep the
        // later numbers decimal.
        line << (i > 0 ? "+" : "") << std::hex << input.keys[i] << std::dec;
    }
    line << ' ' << (input.padConnected ? 1 : 0) << ' ' << std::hex << input.pad.bits << std::dec
         << ' ' << input.pad.stickX << ' ' << input.pad.stickY << ' ' << input.pad.hat << ' '
         << (input.paused ? 1 : 0) << '\n';
    return line.str();
}

// Coordinates go through ExactNumber because std::to_string would cut them to six decimals and the
// soul would join at a slightly different spot.
std::string FormatSharedSoulLine(std::int64_t frame, const records::ItemRow& soul) {
    return "shared " + std::to_string(frame) + ' ' + ExactNumber(soul.x) + ' ' +
           ExactNumber(soul.y) + ' ' + std::to_string(soul.type) + '\n';
}

std::string FormatHashLine(std::int64_t frames, const std::string& worldHash) {
    return "hash " + std::to_string(frames) + ' ' + worldHash + '\n';
}

std::string FormatEndLine(std::int64_t frames) {
    return "end " + std::to_string(frames) + '\n';
}

std::string FormatReplay(const Replay& replay) {
    // A Replay does not keep the version it was read from, so it is chosen by content: a file of
    // version 1 is written back as 3. The cache alone asks for 4, even when no soul joined.
    const bool shared =
        !replay.shared.empty() || replay.saveFiles.count(records::kHarbourCacheFileName) != 0;
    std::string text = FormatReplayHeader(replay.seed, replay.saveFiles,
                                          shared ? kSharedReplayVersion : kReplayVersion);
    // Every line at its place in the order of play: hash after F passes, then the input of
    // frame F, then the shared souls joining in it.
    std::map<std::int64_t, std::string> lines;
    for (const auto& [frames, worldHash] : replay.hashes) {
        lines[3 * frames] += FormatHashLine(frames, worldHash);
    }
    for (const auto& [frame, input] : replay.changes) {
        lines[3 * frame + 1] += FormatInputLine(frame, input);
    }
    for (const auto& [frame, souls] : replay.shared) {
        // Souls of one pass share a key, so their lines are appended to each other in order.
        for (const records::ItemRow& soul : souls) {
            lines[3 * frame + 2] += FormatSharedSoulLine(frame, soul);
        }
    }
    for (const auto& [position, line] : lines) {
        text += line;
    }
    return text + FormatEndLine(replay.frames);
}
