// The two save files read from any bytes: the souls file and the record file. Beyond not
// crashing, what is read and written back must read back the same.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "base/TextLines.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Moves what LoadItems queued into the world list without running a frame, so nothing ages.
void JoinQueuedObjects() {
    g_world.objectList.insert(g_world.objectList.end(), g_world.newObjects.begin(),
                              g_world.newObjects.end());
    g_world.newObjects.clear();
}

// Loads the souls file, writes it back, and returns every column of what was written but the
// type, which an old soul (type 1000 and more) loses 1000 of per load.
std::vector<std::string> LoadAndSaveItems() {
    ClearWorld();
    LoadItems();
    JoinQueuedObjects();
    SaveItems();
    std::vector<std::string> rows;
    records::ForEachTextLine(records::ItemsPath(), [&rows](const std::string& line) {
        auto fields = SplitFields(line, ',', EmptyFields::TrailingDropped, 5);
        fields.resize(5);
        rows.push_back(std::string(fields[0]) + "," + std::string(fields[1]) + "," +
                       std::string(fields[3]) + "," + std::string(fields[4]));
    });
    return rows;
}

void CheckItems(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput(records::ItemsPath(), data, size);
    const std::vector<std::string> first = LoadAndSaveItems();
    if (LoadAndSaveItems() != first) {
        fuzz::Fail("souls written back do not read back the same");
    }
    ClearWorld();
}

void CheckStats(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput(records::StatsPath(), data, size);
    auto stats = std::make_unique<CPLStats>();
    SaveStats(*stats);
    stats = std::make_unique<CPLStats>();
    const std::string text = fuzz::ReadAll(records::StatsPath());
    SaveStats(*stats);
    if (fuzz::ReadAll(records::StatsPath()) != text) {
        fuzz::Fail("the record written back does not read back the same");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseScratchFolder({"save"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckItems(data, size);
    CheckStats(data, size);
    return 0;
}
