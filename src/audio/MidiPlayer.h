// The binding of the MIDI player library: its exports, resolved by name, behind one object.
// Every entry may be empty; every caller tests it first.
#pragma once
#include <string>

struct MidiPlayerTable {
    int (*GGS4OpenDevice)(int deviceId, void* window) = nullptr;
    void (*GGS4CloseDevice)() = nullptr;
    int (*GGS4AddListFromFileA)(const char* path, int option, int id) = nullptr;
    int (*GGS4Play)(int option, int id, int seek, int fadeIn, int keyShift) = nullptr;
    int (*GGS4Stop)(int fadeOut) = nullptr;
    int (*GGS4SetMasterVolume)(int level) = nullptr;
};

class MidiPlayer {
public:
    // Created on first use; destroyed by ReleaseMidiPlayer.
    static MidiPlayer& Get();
    MidiPlayerTable table;
};

// File name of our player library, looked for beside the running program.
extern const char* const kMidiLibraryName;
// 0 when the library is (or already was) loaded, 1 when loading it failed.
int BindMidiPlayer();
// The same, looking in `folder` (ending in '/').
int BindMidiPlayerFrom(const std::string& folder);
void ReleaseMidiPlayer();
bool MidiPlayerExists();
