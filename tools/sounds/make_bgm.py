#!/usr/bin/python3
"""Writes the background piece res/bgm/seaward.mid and res/bgm/list.ini.

A calm barcarolle in D major, 6/8 at a gentle pace: flute melody, nylon guitar rocking in broken
chords, a warm string pad, acoustic bass and soft hand percussion. The piece restarts with every
boat and early boats are short, so it opens straight on its hook: the flute enters on the first
beat and the opening four bars close on the tonic by 6.5 s, a phrase that stands on its own. The
last bars turn on the dominant so the loop back to the first bar is seamless. Standard library
only.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TPQ = 480
EIGHTH = TPQ // 2
BAR = 6 * EIGHTH
QUARTERS_PER_MINUTE = 84

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch(name):
    """'F#5' -> MIDI note number."""
    step = NOTE[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        step += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + step


# Chords by name: root and the triad (or seventh) above it.
CHORDS = {
    "D": ("D3", ["D4", "F#4", "A4"]),
    "Bm": ("B2", ["B3", "D4", "F#4"]),
    "G": ("G2", ["G3", "B3", "D4"]),
    "A": ("A2", ["A3", "C#4", "E4"]),
    "A7": ("A2", ["A3", "C#4", "G4"]),
    "Em": ("E3", ["E3", "G3", "B3"]),
    "F#m": ("F#2", ["F#3", "A3", "C#4"]),
    "E7": ("E3", ["E3", "G#3", "D4"]),
    "D/F#": ("F#2", ["F#3", "A3", "D4"]),
}

# Each bar: one chord, or two chords of half a bar each.
OPENING = [["D"], ["Bm"], ["Em", "A"], ["D"]]
VERSE = [["D"], ["Bm"], ["G"], ["A"], ["D"], ["Bm"], ["Em", "A"], ["D"]]
BRIDGE = [["G"], ["D/F#"], ["Em"], ["Bm"], ["G"], ["D"], ["E7"], ["A"]]
TURN = [["G"], ["Em"], ["A"], ["A7"]]

# Melodies: (note or None for a rest, length in eighths); each bar adds up to six.
VERSE_TUNE = [
    [("F#5", 2), ("E5", 1), ("D5", 2), ("A4", 1)],
    [("B4", 3), ("D5", 2), ("F#5", 1)],
    [("G5", 2), ("F#5", 1), ("E5", 2), ("D5", 1)],
    [("E5", 3), ("C#5", 2), ("A4", 1)],
    [("F#5", 2), ("E5", 1), ("D5", 2), ("A4", 1)],
    [("B4", 2), ("C#5", 1), ("D5", 2), ("F#5", 1)],
    [("E5", 2), ("G5", 1), ("F#5", 2), ("E5", 1)],
    [("D5", 5), (None, 1)],
]
VERSE_TUNE_2 = VERSE_TUNE[:4] + [
    [("A5", 3), ("F#5", 2), ("D5", 1)],
    [("B5", 3), ("A5", 2), ("F#5", 1)],
    [("G5", 2), ("E5", 1), ("C#5", 2), ("E5", 1)],
    [("D5", 3), (None, 3)],
]
# The hook and its answer, then straight to the verse's own cadence.
OPENING_TUNE = [VERSE_TUNE[0], VERSE_TUNE[1], VERSE_TUNE[6], VERSE_TUNE[7]]
BRIDGE_TUNE = [
    [("D5", 2), ("G5", 1), ("B5", 2), ("A5", 1)],
    [("A5", 3), ("F#5", 3)],
    [("G5", 2), ("F#5", 1), ("E5", 2), ("B4", 1)],
    [("D5", 3), ("F#5", 3)],
    [("G5", 2), ("B5", 1), ("D6", 2), ("B5", 1)],
    [("A5", 3), ("F#5", 2), ("D5", 1)],
    [("E5", 2), ("G#5", 1), ("B5", 2), ("D6", 1)],
    [("C#6", 2), ("B5", 1), ("A5", 3)],
]
TURN_TUNE = [
    [("B4", 3), ("D5", 3)],
    [("E5", 3), ("G5", 3)],
    [("C#5", 6)],
    [(None, 5), ("A4", 1)],  # the pickup into the hook as the piece comes round
]

# (chords, tune, drum strength)
FORM = [
    (OPENING, OPENING_TUNE, 0.8),
    (VERSE, VERSE_TUNE, 1.0),
    (VERSE, VERSE_TUNE_2, 1.0),
    (BRIDGE, BRIDGE_TUNE, 1.0),
    (VERSE, VERSE_TUNE, 1.0),
    (TURN, TURN_TUNE, 0.6),
]

MELODY, GUITAR, PAD, BASS, DRUMS = 0, 1, 2, 3, 9
SETUP = {  # channel: (program, volume, pan, reverb)
    MELODY: (73, 96, 64, 60),   # flute
    GUITAR: (24, 88, 44, 50),   # nylon guitar
    PAD: (48, 52, 84, 70),      # string ensemble
    BASS: (32, 92, 64, 30),     # acoustic bass
    DRUMS: (0, 70, 64, 40),
}


class Track:
    def __init__(self):
        self.events = []  # (tick, order, bytes)

    def add(self, tick, data, order=1):
        self.events.append((tick, order, bytes(data)))

    def note(self, channel, tick, length, note, velocity):
        self.add(tick, [0x90 | channel, note, velocity], 1)
        self.add(tick + length, [0x80 | channel, note, 0], 0)

    def encode(self, end_tick):
        out = bytearray()
        last = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += varlen(tick - last) + data
            last = tick
        out += varlen(end_tick - last) + b"\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(out)) + out


def varlen(value):
    assert value >= 0, "events must not run past the end of the piece"
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def chord_spans(bar_chords, start):
    """(chord name, start tick, length) for each chord of a bar."""
    length = BAR // len(bar_chords)
    return [(name, start + i * length, length) for i, name in enumerate(bar_chords)]


def write_guitar(track, name, start, length, bar_in_piece):
    root, triad = CHORDS[name]
    low = pitch(root) + 12
    upper = [pitch(n) for n in triad]
    # The rocking figure: low, fifth, octave, third, octave, fifth.
    figure = [low, upper[2], upper[0] + 12, upper[1] + 12, upper[0] + 12, upper[2]]
    steps = length // EIGHTH
    offset = 0 if steps == 6 else (0 if start % BAR == 0 else 3)
    for i in range(steps):
        accent = 72 if (i + offset) % 3 == 0 else 56
        ring = min(EIGHTH * 2, length - i * EIGHTH) - 20  # let go before the chord changes
        track.note(GUITAR, start + i * EIGHTH, ring, figure[(i + offset) % 6],
                   accent - (bar_in_piece % 2) * 4)


def write_harmony(tracks, bars, start):
    for index, bar in enumerate(bars):
        for name, tick, length in chord_spans(bar, start + index * BAR):
            root, triad = CHORDS[name]
            for n in triad:
                tracks[PAD].note(PAD, tick, length, pitch(n), 46)
            write_guitar(tracks[GUITAR], name, tick, length, index)
            bass = pitch(root)
            if length == BAR:
                tracks[BASS].note(BASS, tick, 3 * EIGHTH - 30, bass, 84)
                tracks[BASS].note(BASS, tick + 3 * EIGHTH, 3 * EIGHTH - 30, bass + 7, 70)
            else:
                tracks[BASS].note(BASS, tick, length - 30, bass, 80)


def write_tune(track, tune, start, velocity):
    tick = start
    for bar in tune:
        for index, (name, length) in enumerate(bar):
            if name is not None:
                accent = 8 if index == 0 else 0
                track.note(MELODY, tick, length * EIGHTH - 24, pitch(name), velocity + accent)
            tick += length * EIGHTH


def write_drums(track, bars, start, strength):
    kick, shaker, rim = 36, 70, 37
    pattern = [56, 28, 34, 46, 28, 34]
    for index in range(bars):
        bar = start + index * BAR
        track.note(DRUMS, bar, 120, kick, int(62 * strength))
        if index % 2 == 1:
            track.note(DRUMS, bar + 3 * EIGHTH, 120, rim, int(40 * strength))
        for step, velocity in enumerate(pattern):
            track.note(DRUMS, bar + step * EIGHTH, 60, shaker, int(velocity * strength))


def compose():
    tracks = {channel: Track() for channel in SETUP}
    conductor = Track()
    micros = 60_000_000 // QUARTERS_PER_MINUTE
    conductor.add(0, [0xFF, 0x51, 0x03, micros >> 16, (micros >> 8) & 0xFF, micros & 0xFF])
    conductor.add(0, [0xFF, 0x58, 0x04, 6, 3, 24, 8])  # 6/8
    conductor.add(0, [0xFF, 0x59, 0x02, 2, 0])          # D major
    for channel, (program, volume, pan, reverb) in SETUP.items():
        track = tracks[channel]
        if channel != DRUMS:
            track.add(0, [0xC0 | channel, program], 0)
        for control, value in ((7, volume), (10, pan), (91, reverb), (93, 12)):
            track.add(0, [0xB0 | channel, control, value], 0)
    tick = 0
    for bars, tune, drums in FORM:
        write_harmony(tracks, bars, tick)
        write_tune(tracks[MELODY], tune, tick, 84)
        write_drums(tracks[DRUMS], len(bars), tick, drums)
        tick += len(bars) * BAR
    return conductor, tracks, tick


def main():
    conductor, tracks, end = compose()
    ordered = [conductor] + [tracks[c] for c in sorted(tracks)]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(ordered), TPQ)
    body = b"".join(track.encode(end) for track in ordered)
    bgm = os.path.join(ROOT, "res", "bgm")
    os.makedirs(bgm, exist_ok=True)
    with open(os.path.join(bgm, "seaward.mid"), "wb") as f:
        f.write(header + body)
    with open(os.path.join(bgm, "list.ini"), "wb") as f:
        f.write(b"2\tseaward\r\n")
    print("seaward.mid: %d bars, %.1f s" % (end // BAR, end / TPQ * 60 / QUARTERS_PER_MINUTE))


if __name__ == "__main__":
    main()
