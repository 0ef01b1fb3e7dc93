// The program entry: bring up the kit, then hand over to the game.
#include "app/Game.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"

// The window icon's PNG bytes, generated from res/icons at build time.
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

int main() {
    // Before anything slow: a quit signal during start-up must end the run cleanly, not kill it.
    kit::CatchQuitSignals();
    kit::Config config;
    config.iconPng = kWindowIconPng;
    config.iconPngSize = kWindowIconPngSize;
    config.appId = "net.rowcraft.Rowcraft";  // matches the desktop file
    if (!kit::Init(config)) {
        kit::ShowErrorBox("Error!!",
                          "DXライブラリ の初期化に失敗しました！\n"
                          "The game's window and drawing could not be started.",
                          false);
        return -1;
    }
    return RunGame();
}
