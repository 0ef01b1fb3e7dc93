// The program entry: read the command line, bring up the kit, then hand over to the game.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Play.h"
#include "base/Folders.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "replay/ReplayRecorder.h"
#include "seaclient/SharedSeas.h"

// The window icon's PNG bytes, generated from res/icons at build time.
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

namespace {

// Help, the version, a check and a refusal are answered before anything is made or opened.
bool AnsweredAlready(const CommandLine& line, int* exitCode) {
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
            std::fputs(UsageText().c_str(), stdout);
            *exitCode = 0;
            return true;
        case CommandLine::Action::ShowVersion:
            std::fputs(VersionText().c_str(), stdout);
            *exitCode = 0;
            return true;
        case CommandLine::Action::Check:
            *exitCode = 0;
            return true;
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "rowcraft: %s\n%s", line.error.c_str(), UsageText().c_str());
            *exitCode = kExitBadCommandLine;
            return true;
        case CommandLine::Action::Play:
            break;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything slow: a quit signal during start-up must end the run cleanly, not kill it.
    kit::CatchQuitSignals();
    CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    RefuseMissingFolders(line, [](const std::string& path) {
        return kit::GetPathKind(path) == kit::PathKind::Folder;
    });
    if (int exitCode = 0; AnsweredAlready(line, &exitCode)) {
        return exitCode;
    }
    if (line.resFolder) {
        SetResFolder(*line.resFolder);
        // The boxes draw with the game's font too, wherever its data is.
        kit::SetBoxFontFile(ResPath("font/Mplus1-SemiBold.otf"));
    }
    if (line.saveFolder) {
        SetSaveFolder(*line.saveFolder);
    }
    SetHarbourFromCommandLine(line.harbour);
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
    // A run is recorded when ROWCRAFT_RECORD names a file.
    return RunGame(line.fullscreen, [](std::uint32_t seed, bool sharedSeas) {
        return std::make_unique<ReplayRecorder>(seed, sharedSeas);
    });
}
