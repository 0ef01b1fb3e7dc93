// The MIDI player library loaded by name at run time and its exports resolved into the table.
#include "audio/MidiPlayerBinding.h"

#include "audio/MidiPlayer.h"
#include "kit/Library.h"

const char* const kMidiLibraryName = "libmidiplayer.so";

namespace {

// The loaded library: one per process, like the table it fills.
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

void UnbindMidiPlayer() {
    if (g_library != nullptr) {
        kit::CloseLibrary(g_library);
        g_library = nullptr;
    }
}
