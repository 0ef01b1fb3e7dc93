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
        if (g_midiPlayer->table.GGS4CloseDevice != nullptr) {
            g_midiPlayer->table.GGS4CloseDevice();
        }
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
