// Standard MIDI files read into one time-ordered list of channel events.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace midi {

struct MidiEvent {
    double seconds = 0.0;  // from the start of the piece, tempo changes applied
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct Song {
    std::vector<MidiEvent> events;  // channel messages only, in playing order
    double lengthSeconds = 0.0;     // the end of the longest track: where a loop goes round
};

// Nothing unless the bytes are a well-formed standard MIDI file: an MThd header, at least one
// track, every chunk and event inside the data.
std::optional<Song> ParseMidi(const std::vector<std::uint8_t>& bytes);

// Files larger than this are not music for this game; our pieces are a few kilobytes.
constexpr std::uint64_t kMaxMidiFileSize = 16 * 1024 * 1024;
// Nothing as well for anything but a regular file of at most kMaxMidiFileSize bytes.
std::optional<Song> ReadMidiFile(const std::string& path);

}  // namespace midi
