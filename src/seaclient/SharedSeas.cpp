#include "seaclient/SharedSeas.h"

#include <cstdio>
#include <cstdlib>

#include "base/Frame.h"
#include "kit/Log.h"
#include "records/Settings.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/HarbourFiles.h"
#include "seaclient/HarbourHttp.h"
#include "seas/Address.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Wiring set at start-up and by the run's lifecycle, not part of the game's state.
std::optional<std::string> commandLineHarbour;
seaclient::HarbourClient* activeHarbour = nullptr;
std::string activeHarbourUrl;
// Shared souls this run has put into the sea, for the log; counted from each client's start.
std::size_t sharedSoulsJoined = 0;

// How often, in passes, the log says how the shared seas stand while the harbour is on.
constexpr std::int32_t kStatusEvery = 120;

}  // namespace

void SetHarbourFromCommandLine(std::optional<std::string> url) {
    commandLineHarbour = std::move(url);
}

std::string ChooseHarbour(const std::optional<std::string>& commandLine, const char* environment,
                          const std::string& settings) {
    std::string chosen = settings;
    if (environment != nullptr && *environment != '\0') {
        chosen = environment;
    }
    if (commandLine) {
        chosen = *commandLine;
    }
    if (chosen.empty() || chosen == "off") {
        return "";
    }
    if (!seas::IsHarbourUrl(chosen)) {
        std::fprintf(stderr, "rowcraft: %s is no http:// or https:// address; the harbour is off\n",
                     seas::ShownHarbourUrl(chosen).c_str());
        return "";
    }
    return chosen;
}

std::string HarbourOfThisRun() {
    return ChooseHarbour(commandLineHarbour, std::getenv("ROWCRAFT_HARBOUR"), g_settings.harbour);
}

namespace {

// The world tells the outbox of each soul a boat leaves, after the saves (see ListenForSouls).
// What goes out is the soul as it was born: its age 0 and its value at birth.
void PostLostSoul(const SoulRow& soul) {
    if (activeHarbour != nullptr) {
        activeHarbour->Post({soul.x, soul.y, soul.type, 0, SoulValueAtBirth(soul.x)});
    }
}

}  // namespace

void SetActiveHarbour(seaclient::HarbourClient* client, const std::string& url) {
    activeHarbour = client;
    // Lost souls go to the outbox only while a harbour is on.
    ListenForSouls(SoulListener::Outbox, client != nullptr ? PostLostSoul : nullptr);
    // Only ever shown: a password in the address stays out of sight.
    activeHarbourUrl = client != nullptr ? seas::ShownHarbourUrl(url) : "";
    sharedSoulsJoined = 0;
}

seaclient::HarbourClient* ActiveHarbour() {
    return activeHarbour;
}

std::string SharedSeasText() {
    return activeHarbour == nullptr ? "Shared seas:  off" : "Shared seas:  on, " + activeHarbourUrl;
}

std::vector<records::ItemRow> TakeArrivedSharedSouls() {
    if (activeHarbour == nullptr) {
        return {};
    }
    activeHarbour->Pump();
    seaclient::HarbourNews news = activeHarbour->TakeNews();
    for (const std::string& note : news.notes) {
        kit::LogLine(note + " (pass " + std::to_string(g_frameCount) + ")");
    }
    return std::move(news.souls);
}

void JoinSharedSouls(const std::vector<records::ItemRow>& souls) {
    if (souls.empty()) {
        return;
    }
    sharedSoulsJoined += seaclient::AddSharedSouls(souls);
    kit::LogLine("harbour: " + std::to_string(souls.size()) +
                 " shared souls joined the sea (pass " + std::to_string(g_frameCount) + ")");
}

void TradeWithHarbour() {
    if (activeHarbour == nullptr) {
        return;
    }
    if (g_world.player != nullptr) {
        activeHarbour->SailingAt(g_world.player->x);
    }
    if (g_frameCount % kStatusEvery == 0) {
        const std::optional<std::size_t> outbox = activeHarbour->OutboxSize();
        kit::LogLine("harbour: pass " + std::to_string(g_frameCount) + ", " +
                     (outbox ? std::to_string(*outbox) + " souls in the outbox"
                             : std::string("the outbox not read yet")) +
                     ", " + std::to_string(sharedSoulsJoined) + " shared souls in the sea");
    }
}
