// The game's shared state as a start finds it, for fixtures that run its screens and levels.
#pragma once

#include "MivoPlayGamePhase.h"
#include "MivoUserData.h"
#include "WeLocalization.h"

// The shipped languages with the first chosen, a player store without players or scores, and the
// frame-rate floor not yet read: nothing a test before loaded, chose or booked.
inline void MivoFreshStart()
{
    localization.LoadAll();
    userData = MivoUserData();
    playGamePhase.runFrameRate.reset();
}
