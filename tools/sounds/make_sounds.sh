#!/bin/sh
# Makes the game's sound effects with sox: mono, 16-bit, 44.1 kHz, peaks kept under full scale.
# Run from anywhere; writes into res/se and res/sound of the repository.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
se="$root/res/se"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$se" "$root/res/sound"
fmt="-r 44100 -b 16 -c 1"

# A dull thud with a short crack on top: the boat takes a hit.
sox -n $fmt "$tmp/a.wav" synth 0.35 sine 140:45 fade q 0.002 0.35 0.3
sox -n $fmt "$tmp/b.wav" synth 0.08 brownnoise fade q 0.001 0.08 0.07 lowpass 2500
sox -m "$tmp/a.wav" "$tmp/b.wav" "$se/damage_mid.wav" norm -3

# A light wooden knock.
sox -n $fmt "$se/ballhit.wav" synth 0.18 sine 620:300 sine 930:450 fade q 0.001 0.18 0.16 norm -5

# A rumbling burst that dies away.
sox -n $fmt "$tmp/a.wav" synth 0.9 brownnoise fade q 0.005 0.9 0.85 lowpass 900
sox -n $fmt "$tmp/b.wav" synth 0.5 sine 90:30 fade q 0.002 0.5 0.45
sox -m "$tmp/a.wav" "$tmp/b.wav" "$se/bomb01.wav" norm -2

# A bright rising whoosh with three quick steps.
for step in "523 0.07" "659 0.07" "784 0.07" "1047 0.16"; do
    set -- $step
    sox -n $fmt "$tmp/n$1.wav" synth "$2" triangle "$1" fade q 0.004 "$2" 0.03
done
sox "$tmp/n523.wav" "$tmp/n659.wav" "$tmp/n784.wav" "$tmp/n1047.wav" "$se/speedup.wav" norm -6

# A soft chime rising through a major chord.
for note in "784 0" "988 0.09" "1175 0.18" "1568 0.27"; do
    set -- $note
    sox -n $fmt "$tmp/c$1.wav" synth 0.5 sine "$1" fade q 0.003 0.5 0.45 pad "$2"
done
sox -m "$tmp/c784.wav" "$tmp/c988.wav" "$tmp/c1175.wav" "$tmp/c1568.wav" "$se/heal01.wav" \
    reverb 30 norm -6

# Water closing over the boat.
sox -n $fmt "$se/splash.wav" synth 0.8 pinknoise fade q 0.02 0.8 0.7 \
    lowpass 3000 highpass 200 tremolo 11 40 norm -4

# The game-over jingle: a slow falling phrase that settles on the low tonic.
jingle=""
for note in "G4 0.32" "F4 0.32" "Eb4 0.32" "D4 0.5" "Bb3 0.5" "C4 1.6"; do
    set -- $note
    sox -n $fmt "$tmp/j$1.wav" synth "$2" pluck "%$(echo "$1" | sed 's/Bb3/-11/;s/C4/-9/;s/D4/-7/;s/Eb4/-6/;s/F4/-4/;s/G4/-2/')" \
        fade q 0.005 "$2" 0.12
    jingle="$jingle $tmp/j$1.wav"
done
sox $jingle "$tmp/jingle.wav"
sox "$tmp/jingle.wav" "$se/otioti02.wav" reverb 40 norm -4

# A new record: a short bright "ta-da", a quick chord on the dominant opening onto the tonic
# an octave up, plucked so that it rings over the jingle without drowning it.
for note in "G4 0 0.12" "B4 0 0.12" "D5 0 0.12" "C5 0.13 0.75" "E5 0.13 0.75" "G5 0.13 0.75" \
    "C6 0.13 0.75"; do
    set -- $note
    sox -n $fmt "$tmp/r$1.wav" synth "$3" pluck "%$(echo "$1" | sed 's/G4/-2/;s/B4/2/;s/D5/5/;s/C5/3/;s/E5/7/;s/G5/10/;s/C6/15/')" \
        fade q 0.003 "$3" 0.2 pad "$2"
done
sox -m "$tmp"/r*.wav "$se/record01.wav" reverb 25 norm -5

# The error sound: two short low beeps.
sox -n $fmt "$tmp/e.wav" synth 0.12 square 330 fade q 0.005 0.12 0.02 lowpass 2000 pad 0 0.06
sox "$tmp/e.wav" "$tmp/e.wav" "$root/res/sound/error.wav" norm -8
