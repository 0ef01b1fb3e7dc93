// Shared seas around the client: where the harbour is for this run, the pass boundary where shared
// souls join the world, and the outbox that hears of each soul a boat leaves while the harbour is
// on. The client itself is HarbourClient beside it; the app's RunSession starts and stops it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "records/SaveText.h"

namespace seaclient {
class HarbourClient;
}

// What `--harbour` said, set once by main before the run (wiring, not game state: a reset
// leaves it).
void SetHarbourFromCommandLine(std::optional<std::string> url);

// The harbour of this run: the command line, else ROWCRAFT_HARBOUR, else `harbour=` in the
// settings; "off" or nothing at any of them is off (empty). An address that is not http:// or
// https:// is off too, with a line on stderr.
std::string ChooseHarbour(const std::optional<std::string>& commandLine, const char* environment,
                          const std::string& settings);
// The same from this run's command line, environment and g_settings.
std::string HarbourOfThisRun();

// The client of the run under way, or none; set by RunSession alone. While one is set, the world
// hands it each lost boat's soul (ListenForSouls), after the saves.
void SetActiveHarbour(seaclient::HarbourClient* client, const std::string& url);
seaclient::HarbourClient* ActiveHarbour();
// For the settings overlay: whether the seas are shared, and with which harbour.
std::string SharedSeasText();

// What has arrived from the harbour since the last pass; its notes go to the log.
std::vector<records::ItemRow> TakeArrivedSharedSouls();
// Puts shared souls into the world at this pass boundary.
void JoinSharedSouls(const std::vector<records::ItemRow>& souls);
// After the world stepped: the client learns where the boat is (this pass's lost souls went to
// the outbox as they were left).
void TradeWithHarbour();
