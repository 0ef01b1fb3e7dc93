// The music list read from any bytes. The player library is stood in for by a recorder, so
// every registration the list asks for can be checked.
#include <string>

#include "FuzzSupport.h"
#include "audio/MidiPlayer.h"
#include "audio/Music.h"
#include "base/Folders.h"

namespace {

int RecordRegistration(const char* path, int, int id) {
    if (id < 0 || id > 255) {
        fuzz::Fail("a piece was registered under an id outside 0..255");
    }
    const std::string text = path;
    const std::string folder = ResPath("bgm/");
    if (text.rfind(folder, 0) != 0 || text.size() < folder.size() + 4 ||
        text.compare(text.size() - 4, 4, ".mid") != 0) {
        fuzz::Fail("a piece was registered outside the music folder or without .mid");
    }
    // Accept even ids only, so both outcomes of a registration are exercised.
    return id % 2 == 0 ? 0 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseScratchFolder({"res/bgm"});
    MidiPlayer::Get().table.GGS4AddListFromFileA = RecordRegistration;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_music = MusicState();
    static const std::string list = ResPath("bgm/list.ini");
    fuzz::WriteInput(list, data, size);
    if (!LoadMusicList()) {
        fuzz::Fail("LoadMusicList reported a failure");
    }
    for (int id = 0; id < 256; ++id) {
        const int slot = g_music.bgmSlots[id];
        if (slot != -1 && !(slot == -2 && id % 2 == 0)) {
            fuzz::Fail("a slot holds something but -1 or a registration that succeeded");
        }
    }
    return 0;
}
