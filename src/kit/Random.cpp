// Placeholder until the generator lands.
#include "kit/Random.h"
namespace kit {
int RandomInt() { return 0; }
void SeedRandom(std::uint32_t) {}
}  // namespace kit
