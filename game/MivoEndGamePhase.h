// The screen that closes a finished quest or skill game, and a skill game whose lives are spent:
// the final score, booked once in the local tables and the upload queue, a win or game-over
// message and a fact.
#pragma once

#include "MivoStatisticPhase.h"
#include "WeUIStyle.h"

#include <cstdint>

class MivoEndGamePhase : public MivoResultPhase
{
public:
    void Enter() override;
    void Leave() override;
    // The win labels pulse between their base colour and white.
    void Update() override;
    bool OnUIEvent(WeUIEvent* event) override;

    // The labels' colour at `seconds`: each of red, green and blue goes from the base (at the
    // trough) to 1 (at the crest) `speed` times a second; alpha stays the base's.
    static WeColor PulseColour(const WeColor& base, float speed, double seconds);

private:
    // The win text of the mode, or the game-over title and text when the lives were spent.
    static void ShowEnding(int32_t mode);
};

extern MivoEndGamePhase endGamePhase;
