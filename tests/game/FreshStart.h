// The game's shared state as a start finds it, for fixtures that run its screens and levels.
#pragma once

#include "MivoGame.h"
#include "MivoPlayGamePhase.h"
#include "MivoUserData.h"
#include "WeLocalization.h"
#include "WeTimer.h"

// The shipped languages with the first chosen, a player store without players or scores, the
// options of a start without a player folder, the frame-rate floor not yet read and no time run
// (what pulses with it, as a title, starts where it starts): nothing a test before loaded, chose,
// booked or ran.
inline void MivoFreshStart()
{
    timer.absoluteTime = 0.0;
    timer.absoluteTimeFloat = 0.0f;
    localization.LoadAll();
    userData = MivoUserData();
    gameApp.optionsPath = gameApp.optionsKey = WeString();
    gameApp.windowed = gameApp.windowedAtStart = gameApp.restartPending = false;
    gameApp.restartWidth = gameApp.restartHeight = 0;
    gameApp.bloom = false;
    gameApp.brightness = 0.5f;
    playGamePhase.runFrameRate.reset();
}
