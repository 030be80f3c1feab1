#pragma once

#include <QtGlobal>

// The one pseudo-random generator of the process. Every random text, object name,
// captcha and run id draws from it; Randomize reseeds it from the clock.
namespace LibRandom {

void Randomize();
// Reseeds with a fixed value (tests).
void RandSeed(quint64 seed);
// 0 <= result < range (0 when range <= 0).
int Random(int range);
// 0 <= result < 1.
double RandomFloat();
// from <= result <= to.
int RandomRange(int from, int to);

} // namespace LibRandom
