// The background of every drawn frame: sky, drifting clouds, three parallax rows of sea surface
// and the deep water the boat sails in.
#pragma once

void DrawScenery();
