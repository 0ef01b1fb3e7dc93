// Comparing the back buffer with a stored picture.
#pragma once
#include <string>

namespace test {

// Compares the back buffer with tests/golden/<name>.png. A pixel matches when no channel
// differs by more than `tolerance`; a handful of stray pixels is forgiven. On a mismatch the
// back buffer is written to tests/golden/<name>.actual.png. With ROWCRAFT_UPDATE_GOLDEN=1 set,
// the back buffer becomes the new expected picture instead.
void ExpectMatchesGolden(const std::string& name, int tolerance = 8);

}  // namespace test
