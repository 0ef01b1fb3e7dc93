// Placeholder until the player lands.
extern "C" __attribute__((visibility("default"))) int GGS4OpenDevice(int, void*) { return 0; }
