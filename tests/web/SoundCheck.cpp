// A page with the game's sound and nothing else, for tests/web/SoundTest.js: our mixer starts an
// effect every half second and our MIDI player plays the game's piece, as the game does, through
// the kit and the player's binding. The page it runs in is tests/web/SoundCheck.html.
#include <emscripten.h>

#include "audio/MidiPlayer.h"
#include "kit/Kit.h"
#include "kit/Sound.h"

namespace {

constexpr int kPieceId = 2;
constexpr int kFramesBetweenEffects = 30;

// The effect and the frames until it starts again: the page's loop holds no other state.
struct Check {
    int effect = -1;
    int frames = 0;
};
Check g_check;

void Frame() {
    kit::ProcessMessages();
    if (++g_check.frames >= kFramesBetweenEffects) {
        g_check.frames = 0;
        kit::PlaySoundInBackground(g_check.effect);
    }
}

}  // namespace

int main() {
    if (!kit::Init(kit::Config{})) {
        return 1;
    }
    g_check.effect = kit::LoadSound("/res/se/splash.wav");
    BindMidiPlayer();
    MidiPlayer& player = MidiPlayer::Get();
    if (player.OpenDevice() != 0 || player.Register("/res/bgm/seaward.mid", 1, kPieceId) != 0) {
        return 1;
    }
    player.SetVolume(-39);
    player.Play(3, kPieceId);
    emscripten_set_main_loop(Frame, 0, 1);
    return 0;
}
