#include "audio/MidiPlayer.h"

#include <memory>

#include "kit/Files.h"
#include "kit/Library.h"

const char* const kMidiLibraryName = "libmidiplayer.so";

namespace {

std::unique_ptr<MidiPlayer> g_midiPlayer;
void* g_library = nullptr;

template <typename Function>
void Resolve(const char* name, Function*& entry) {
    entry = reinterpret_cast<Function*>(kit::FindSymbol(g_library, name));
}

void FillTable(MidiPlayerTable& table) {
    Resolve("GGS4OpenDevice", table.GGS4OpenDevice);
    Resolve("GGS4CloseDevice", table.GGS4CloseDevice);
    Resolve("GGS4AddListFromFileA", table.GGS4AddListFromFileA);
    Resolve("GGS4Play", table.GGS4Play);
    Resolve("GGS4Stop", table.GGS4Stop);
    Resolve("GGS4SetMasterVolume", table.GGS4SetMasterVolume);
}

}  // namespace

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

int BindMidiPlayerFrom(const std::string& folder) {
    if (g_library != nullptr) {
        return 0;
    }
    g_library = kit::OpenLibrary(folder + kMidiLibraryName);
    if (g_library == nullptr) {
        return 1;
    }
    FillTable(MidiPlayer::Get().table);
    return 0;
}

int BindMidiPlayer() {
    return BindMidiPlayerFrom(kit::ExecutableFolder());
}

void ReleaseMidiPlayer() {
    if (g_midiPlayer) {
        g_midiPlayer->CloseDevice();
        g_midiPlayer.reset();
    }
    if (g_library != nullptr) {
        kit::CloseLibrary(g_library);
        g_library = nullptr;
    }
}

bool MidiPlayerExists() {
    return g_midiPlayer != nullptr;
}
