// In a web page the MIDI player library is linked into the program: a page loads no shared
// libraries. Its exports are named here by their C names, as the desktop looks them up.
#include "audio/MidiPlayer.h"
#include "audio/MidiPlayerBinding.h"

extern "C" {
int GGS4OpenDevice(int deviceId, void* window);
void GGS4CloseDevice();
int GGS4AddListFromFileA(const char* path, int option, int id);
int GGS4Play(int option, int id, int seek, int fadeIn, int keyShift);
int GGS4Stop(int fadeOut);
int GGS4SetMasterVolume(int level);
}

int BindMidiPlayerFrom(const std::string&) {
    MidiPlayerTable& table = MidiPlayer::Get().table;
    table.GGS4OpenDevice = GGS4OpenDevice;
    table.GGS4CloseDevice = GGS4CloseDevice;
    table.GGS4AddListFromFileA = GGS4AddListFromFileA;
    table.GGS4Play = GGS4Play;
    table.GGS4Stop = GGS4Stop;
    table.GGS4SetMasterVolume = GGS4SetMasterVolume;
    return 0;
}

void UnbindMidiPlayer() {}
