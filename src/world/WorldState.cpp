/*
 * Holds the single definition of the world value that the header declares.
 */
#include "world/WorldState.h"

WorldState g_world;
