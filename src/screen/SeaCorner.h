// The line in the bottom right corner while the seas are shared: that they are, and how many of
// other players' souls lie ahead of the boat.
#pragma once
#include <cstddef>
#include <string>

// The line for `ahead` souls.
std::string SharedSeasCornerText(std::size_t ahead);
// Draws it when a harbour is set for this run; nothing otherwise.
void DrawSharedSeasCorner();
