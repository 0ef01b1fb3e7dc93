// The binding of the MIDI player library: its exports, resolved by name, behind one object
// whose calls are the only way to reach them. Any entry may be missing; a call to a missing one
// does nothing and answers as a failure.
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

    // Each passes straight to the library and returns its answer (0 is success); a missing
    // entry answers kMissing.
    static constexpr int kMissing = -1;
    int OpenDevice(int deviceId = 0);
    void CloseDevice();
    int Register(const char* path, int option, int id);
    int Play(int option, int id, int seek = 0, int fadeIn = 0, int keyShift = 0);
    int Stop(int fadeOut = 0);
    int SetVolume(int level);

    // The resolved entries; tests may put stand-ins in.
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
