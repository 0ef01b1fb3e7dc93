// Placeholder until images land.
#include "assets/Images.h"
std::map<std::string, int> g_images;
std::map<std::string, int> g_backgrounds;
bool LoadImages() { return true; }
bool LoadBackgrounds() { return true; }
void DeriveImages() {}
int GetImage(const std::string& name) { return g_images[name]; }
int GetBackground(const std::string& name) { return g_backgrounds[name]; }
