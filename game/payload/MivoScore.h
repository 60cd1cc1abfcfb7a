// Score entries: what the score tables keep and the score payload carries to the score service.
#pragma once

#include "WeString.h"

#include <cstdint>

// A finished quest or skill game.
struct MivoScore
{
    WeString name;
    int32_t score = 0;
    int32_t level = 0;
    int32_t difficulty = 0; // quest 1..3, skill 0
    int32_t mode = 0;       // 1 quest, 2 skill
};

// A finished level.
struct MivoLevelScore
{
    WeString name;
    int32_t bonus = 0;
    int32_t moves = 0;
    int32_t mapId = 0;
    float time = 0.0f; // seconds
};
