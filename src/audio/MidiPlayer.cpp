/*
 * Keeps one player object and sends its calls through the function pointers in its table. The
 * entries start out null, and BindMidiPlayer has them filled from the library in the program's own
 * folder.
 */
#include "audio/MidiPlayer.h"

#include <memory>

#include "audio/MidiPlayerBinding.h"
#include "kit/Files.h"

namespace {

std::unique_ptr<MidiPlayer> g_midiPlayer;

}  // namespace

// After ReleaseMidiPlayer this makes a new object, whose entries stay null until the next bind.
MidiPlayer& MidiPlayer::Get() {
    if (!g_midiPlayer) {
        g_midiPlayer = std::make_unique<MidiPlayer>();
    }
    return *g_midiPlayer;
}

int MidiPlayer::OpenDevice(int deviceId) {
    return table.GGS4OpenDevice != nullptr ? table.GGS4OpenDevice(deviceId, nullptr) : kMissing;
}

void MidiPlayer::CloseDevice() {
    if (table.GGS4CloseDevice != nullptr) {
        table.GGS4CloseDevice();
    }
}

int MidiPlayer::Register(const char* path, int option, int id) {
    return table.GGS4AddListFromFileA != nullptr ? table.GGS4AddListFromFileA(path, option, id)
                                                 : kMissing;
}

int MidiPlayer::Play(int option, int id, int seek, int fadeIn, int keyShift) {
    return table.GGS4Play != nullptr ? table.GGS4Play(option, id, seek, fadeIn, keyShift)
                                     : kMissing;
}

int MidiPlayer::Stop(int fadeOut) {
    return table.GGS4Stop != nullptr ? table.GGS4Stop(fadeOut) : kMissing;
}

int MidiPlayer::SetVolume(int level) {
    return table.GGS4SetMasterVolume != nullptr ? table.GGS4SetMasterVolume(level) : kMissing;
}

int BindMidiPlayer() {
    return BindMidiPlayerFrom(kit::ExecutableFolder());
}

// The order matters: closing the device needs the library still loaded, and the table goes before
// the code it points to.
void ReleaseMidiPlayer() {
    if (g_midiPlayer) {
        g_midiPlayer->CloseDevice();
        g_midiPlayer.reset();
    }
    UnbindMidiPlayer();
}

// Asks without creating the player, as Get would.
bool MidiPlayerExists() {
    return g_midiPlayer != nullptr;
}
