// Every picture, loaded once at start-up and found by name when drawn.
#pragma once
#include <map>
#include <string>

extern std::map<std::string, int> g_images;
extern std::map<std::string, int> g_backgrounds;

bool LoadImages();       // ./res/gui/*.png
bool LoadBackgrounds();  // ./res/bg/*.png
void DeriveImages();     // the gauge pieces cut from "gauge"
// The handle under `name`; an absent name is entered with 0, which draws nothing.
int GetImage(const std::string& name);
int GetBackground(const std::string& name);
