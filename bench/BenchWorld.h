// A sea for the benchmarks: the statistics object, a number of souls spread the way a long-time
// player's souls lie, and a boat that keeps sailing.
#pragma once

namespace bench {

// Brings up the headless kit once, with the game's real images and font.
void EnsureKit();
// Clears the world and fills it: souls over 125 km of sea, then a fresh boat.
void BuildSea(int souls, unsigned seed = 1);
// One frame as the game runs it: spawner, update, collide, draw (when `draw`), sound pass.
void Frame(bool draw, bool allPairs = false);
// Keeps the benchmark boat going: full power and hit points, and a steady top speed, so a run
// measures sailing among the souls.
void KeepBoatSailing();

}  // namespace bench
