// Hashes that tell whether two runs of the game went the same way.
#pragma once
#include <string>

// Every object of the world in list order, the rock spawner and the camera: 16 hex digits.
std::string HashWorld();
// Any bytes (a save file's contents): 16 hex digits.
std::string HashText(const std::string& text);
