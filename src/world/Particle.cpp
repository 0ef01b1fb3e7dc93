/*
 * Damps the speed before adding acceleration, so each update's acceleration moves the effect
 * undamped.
 */
#include "world/Particle.h"

void CParticle::Update() {
    vy = dampY * vy;
    vx = dampX * vx + accelX;
    vy += accelY;
    x += vx;
    y += vy;
    if (age > lifetime) {
        Retire();
    }
}
