// Placeholder until the MIDI binding lands: a player that always opens.
#include "audio/MidiPlayer.h"
namespace {
MidiPlayer* g_midiPlayer = nullptr;
int OpenStub(int, void*) { return 0; }
}  // namespace
const char* const kMidiLibraryName = "libmidiplayer.so";
MidiPlayer& MidiPlayer::Get() {
    if (g_midiPlayer == nullptr) { g_midiPlayer = new MidiPlayer(); g_midiPlayer->table.GGS4OpenDevice = OpenStub; }
    return *g_midiPlayer;
}
int BindMidiPlayer() { return 0; }
void ReleaseMidiPlayer() { delete g_midiPlayer; g_midiPlayer = nullptr; }
bool MidiPlayerExists() { return g_midiPlayer != nullptr; }
