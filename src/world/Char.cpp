// Placeholder until characters land.
#include "world/Char.h"
CChar::CChar() { category = kCategoryChar; }
CChar::CChar(double px, double py) : CChar() { x = px; y = py; }
std::int32_t CChar::TakeDamage(double, double) { return 1; }
