// What the tests of the sea and its save files share: the game's folders with save/ made, a boat
// put where a test wants it, a boat that leaves a soul when told, the frame steps that carry a
// soul to the disk, and a written file cut into its lines.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "GameFolders.h"
#include "TestSupport.h"
#include "base/Folders.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace test {

// The game's folders in a scratch folder, save/ already made, as a player's are after a first
// run.
class ScopedSaveFolders : public ScopedGameFolders {
public:
    explicit ScopedSaveFolders(bool linkRes = false) : ScopedGameFolders(linkRes) {
        std::filesystem::create_directory(save());
    }
};

// The save folder emptied: whatever a row before left in it is gone.
inline void MakeSaveFolderAfresh() {
    std::filesystem::remove_all(SaveFolder());
    std::filesystem::create_directory(SaveFolder());
}

// `boat` made the player's boat at (x, y) and queued to join the world.
template <typename Boat>
Boat* LaunchBoat(Boat* boat, double x, double y) {
    boat->x = x;
    boat->y = y;
    g_world.player = boat;
    AddObject(boat);
    return boat;
}

// Stands in for a boat that leaves a soul behind in its update, as a lost boat does.
class Sinker : public CObject {
public:
    void Update() override {
        if (sinkAt != nullptr) {
            LeaveSoul(sinkAt);
            sinkAt = nullptr;
        }
    }
    CItem* sinkAt = nullptr;
};

// The steps of a frame that move a soul from the boat that left it to the save writer.
inline void RunSaveFrame() {
    UpdateObjects();
    CollideObjects();
    UpdateSaves();
}

// One soul as the game writes it, three frames old.
inline constexpr const char* kOneSavedSoul = "1.000000000000,2.000000000000,0,3,4.000000000000,\n";

// A sea started from an items file of that one soul, with `boat` put on it and sailed for a
// first frame.
inline void StartSeaWithOneSoul(Sinker*& boat) {
    WriteWhole(records::ItemsPath(), kOneSavedSoul);
    ASSERT_TRUE(LoadItems());
    boat = new Sinker();
    AddObject(boat);
    RunSaveFrame();
}

// Every line of a text as getline cuts it, empty ones included (not by the game's own line
// rules): what a test counts in a file the game wrote.
inline std::vector<std::string> LinesOfText(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace test
