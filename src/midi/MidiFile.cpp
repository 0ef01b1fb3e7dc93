/*
 * Turns the bytes of a standard MIDI file into a Song in stages: the chunks are walked and each
 * track's events gathered with absolute ticks, the gathered events are sorted by tick, and the
 * ticks are turned into seconds. Tempo changes travel in the same list as channel messages, so
 * that the sort puts them where they take effect, and they are dropped only when the Song is
 * filled. Tracks are read through a bounded Reader, and one malformed event or chunk discards the
 * whole file.
 */
#include "midi/MidiFile.h"

#include <algorithm>

#include "midi/RegularFile.h"

namespace midi {

namespace {

constexpr std::size_t kChunkHeaderSize = 8;
// 500000 microseconds a quarter is 120 beats a minute, the tempo in force until a file sets its
// own.
constexpr double kDefaultMicrosPerQuarter = 500000.0;

// Either a tempo change or a channel message. Other meta events leave isTempo false and the status
// 0, which is how ReadTrack knows not to keep them.
struct TimedEvent {
    std::uint32_t tick = 0;
    bool isTempo = false;
    std::uint32_t microsPerQuarter = 0;
    MidiEvent event;
};

// A cursor over borrowed bytes, which must outlive it. Copies move independently.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    // Compares with what is left, because pos_ + count could overflow. The subtraction cannot
    // wrap, since pos_ only advances after this check and so never passes size_.
    bool Has(std::size_t count) const { return count <= size_ - pos_; }
    bool Byte(std::uint8_t* out) {
        if (!Has(1)) {
            return false;
        }
        *out = data_[pos_++];
        return true;
    }
    bool Peek(std::uint8_t* out) const {
        if (!Has(1)) {
            return false;
        }
        *out = data_[pos_];
        return true;
    }
    bool Skip(std::size_t count) {
        if (!Has(count)) {
            return false;
        }
        pos_ += count;
        return true;
    }
    bool BigEndian(int bytes, std::uint32_t* out) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t b = 0;
            if (!Byte(&b)) {
                return false;
            }
            value = (value << 8) | b;
        }
        *out = value;
        return true;
    }
    // Variable-length quantity: at most four bytes.
    bool VarLen(std::uint32_t* out) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!Byte(&b)) {
                return false;
            }
            // Seven bits a byte, the high ones first, and a clear top bit marks the last byte:
            // 0x81 0x48 gives (1 << 7) | 0x48 = 200.
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                *out = value;
                return true;
            }
        }
        return false;
    }
    const std::uint8_t* Here() const { return data_ + pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
// messages two.
int DataBytesOf(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Expects the 0xFF byte to be consumed already. The whole length is checked up front, so the tempo
// bytes can be read directly and the skip at the end lands on the next event.
bool ReadMeta(Reader& in, TimedEvent* timed, bool* endOfTrack) {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    if (!in.Byte(&type) || !in.VarLen(&length) || !in.Has(length)) {
        return false;
    }
    if (type == 0x51 && length == 3) {
        const std::uint8_t* p = in.Here();
        timed->isTempo = true;
        // The bytes 07 A1 20 give 0x07A120, or 500000 microseconds a quarter.
        timed->microsPerQuarter = (p[0] << 16) | (p[1] << 8) | p[2];
    }
    *endOfTrack = type == 0x2F;
    return in.Skip(length);
}

// Reads one track's events, with absolute ticks; the track's end tick goes to `endTick`.
bool ReadTrack(Reader in, std::vector<TimedEvent>* out, std::uint32_t* endTick) {
    std::uint32_t tick = 0;
    // The status of the last channel message, reused when an event begins with a data byte; 0
    // while there is none to reuse.
    std::uint8_t running = 0;
    while (!in.AtEnd()) {
        std::uint32_t delta = 0;
        std::uint8_t lead = 0;
        // The lead byte is only looked at here: under running status it is already the first data
        // byte and must stay for the read below.
        if (!in.VarLen(&delta) || !in.Peek(&lead)) {
            return false;
        }
        // A track longer than the tick counter would wrap and put its end before its events.
        if (delta > UINT32_MAX - tick) {
            return false;
        }
        tick += delta;
        TimedEvent timed;
        timed.tick = tick;
        bool endOfTrack = false;
        if (lead == 0xFF) {
            in.Skip(1);
            if (!ReadMeta(in, &timed, &endOfTrack)) {
                return false;
            }
        } else if (lead == 0xF0 || lead == 0xF7) {
            std::uint32_t length = 0;
            if (!in.Skip(1) || !in.VarLen(&length) || !in.Skip(length)) {
                return false;
            }
            // A system exclusive event cancels running status, so the next channel message has to
            // bring its own. Its delta is already in the tick, so later events keep their time.
            running = 0;
            continue;
        } else {
            if (lead & 0x80) {
                if (lead > 0xEF) {
                    return false;  // system common messages do not belong in a file
                }
                running = lead;
                in.Skip(1);
            } else if (running == 0) {
                return false;
            }
            timed.event.status = running;
            // A data byte has its top bit clear; one with it set is really a status byte, and the
            // message is broken off.
            if (!in.Byte(&timed.event.data1) || (timed.event.data1 & 0x80)) {
                return false;
            }
            if (DataBytesOf(running) == 2 &&
                (!in.Byte(&timed.event.data2) || (timed.event.data2 & 0x80))) {
                return false;
            }
        }
        if (timed.isTempo || timed.event.status != 0) {
            out->push_back(timed);
        }
        *endTick = tick;
        if (endOfTrack) {
            break;
        }
    }
    return true;
}

// Turns ticks into seconds through the tempo changes, which apply to every track.
void AssignTimes(std::vector<TimedEvent>& events, std::uint16_t division, double* endSeconds,
                 std::uint32_t endTick) {
    // With the top bit set, the division counts ticks in time-code frames instead of quarters, and
    // tempo changes have no effect.
    const bool smpte = (division & 0x8000) != 0;
    // The high byte is the frame rate, negated: 0xE728 gives 256 - 231 = 25 frames of 40 ticks,
    // 1000 ticks a second.
    const double smpteTicksPerSecond =
        smpte ? static_cast<double>(256 - (division >> 8)) * (division & 0xFF) : 1.0;
    double secondsPerTick = smpte ? 1.0 / smpteTicksPerSecond
                                  : kDefaultMicrosPerQuarter / 1e6 / static_cast<double>(division);
    std::uint32_t lastTick = 0;
    double lastSeconds = 0.0;
    // Measures from the latest tempo change, whose values it sees by reference. The unsigned
    // subtraction needs the events sorted by tick.
    auto at = [&](std::uint32_t tick) { return lastSeconds + (tick - lastTick) * secondsPerTick; };
    for (TimedEvent& timed : events) {
        timed.event.seconds = at(timed.tick);
        // The tempo event itself is timed at the old rate before the new one takes over. A tempo
        // of zero is ignored, as it would stop time.
        if (timed.isTempo && !smpte && timed.microsPerQuarter > 0) {
            lastSeconds = timed.event.seconds;
            lastTick = timed.tick;
            secondsPerTick = timed.microsPerQuarter / 1e6 / static_cast<double>(division);
        }
    }
    *endSeconds = at(std::max(endTick, lastTick));
}

// A time-code division with no ticks per frame gives no time at all.
bool IsSmpteWithoutTicks(std::uint32_t division) {
    return (division & 0x8000) != 0 && (division & 0xFF) == 0;
}

}  // namespace

std::optional<Song> ParseMidi(const std::vector<std::uint8_t>& bytes) {
    Reader in(bytes.data(), bytes.size());
    std::uint32_t headerLength = 0;
    std::uint32_t format = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t division = 0;
    if (!in.Has(kChunkHeaderSize) || std::string(bytes.begin(), bytes.begin() + 4) != "MThd") {
        return std::nullopt;
    }
    in.Skip(4);
    // The header's fields take six bytes; a longer header is accepted and its extra bytes skipped.
    if (!in.BigEndian(4, &headerLength) || headerLength < 6 || !in.BigEndian(2, &format) ||
        !in.BigEndian(2, &trackCount) || !in.BigEndian(2, &division) ||
        !in.Skip(headerLength - 6) || format > 2 || trackCount == 0 || division == 0 ||
        IsSmpteWithoutTicks(division)) {
        return std::nullopt;
    }
    std::vector<TimedEvent> events;
    std::uint32_t endTick = 0;
    std::uint32_t tracksRead = 0;
    while (!in.AtEnd()) {
        std::uint32_t length = 0;
        if (!in.Has(kChunkHeaderSize)) {
            return std::nullopt;
        }
        const bool isTrack = std::equal(in.Here(), in.Here() + 4, "MTrk");
        in.Skip(4);
        if (!in.BigEndian(4, &length) || !in.Has(length)) {
            return std::nullopt;
        }
        if (isTrack) {
            std::uint32_t trackEnd = 0;
            // The track gets a Reader of its own over this chunk alone, so a bad event cannot run
            // into the next chunk, and the outer position stays put until the skip below.
            if (!ReadTrack(Reader(in.Here(), length), &events, &trackEnd)) {
                return std::nullopt;
            }
            endTick = std::max(endTick, trackEnd);
            ++tracksRead;
        }
        in.Skip(length);  // chunks of other kinds are skipped, as the format asks
    }
    if (tracksRead == 0) {
        return std::nullopt;
    }
    // Stable, so events of one tick keep the order of the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    Song song;
    AssignTimes(events, static_cast<std::uint16_t>(division), &song.lengthSeconds, endTick);
    for (const TimedEvent& timed : events) {
        if (!timed.isTempo) {
            song.events.push_back(timed.event);
        }
    }
    return song;
}

std::optional<Song> ReadMidiFile(const std::string& path) {
    const RegularFile file(path);
    if (!file.IsOpen() || file.size() > kMaxMidiFileSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    // An empty file passes here with nothing to read and is then refused by ParseMidi for want of
    // a header.
    if (!file.ReadAt(0, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return ParseMidi(bytes);
}

}  // namespace midi
