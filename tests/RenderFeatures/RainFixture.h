// What the rain tests build on: the "Rain" keys of opaque white drops of size 12, 20 born a second
// over a window 200 wide, moving at 100 between the levels 100 and -100 and living 100 seconds.
#pragma once

#include "Utils/TuningControl.h"

#include <string>
#include <utility>

inline void SetFallingRainKeys(TuningControl& tuning)
{
    const std::pair<const char*, float> keys[] = {
        {"NumParticlePerSecond", 20},
        {"ParticleLifeTimeFrom", 100},
        {"ParticleLifeTimeTo", 100},
        {"ParticleStartTransparenceTime", 0},
        {"ParticleEndTransparenceTime", 0},
        {"ParticleMaxTransparence", 1},
        {"ParticleStartSizeFrom", 12},
        {"ParticleStartSizeTo", 12},
        {"ParticleStartAngleFrom", 0},
        {"ParticleStartAngleTo", 0},
        {"ParticleAngleSpeedFrom", 0},
        {"ParticleAngleSpeedTo", 0},
        {"ParticleMoveSpeedFrom", 100},
        {"ParticleMoveSpeedTo", 100},
        {"WindowWidth", 200},
        {"TopLevel", 100},
        {"BottomLevel", -100},
        {"Effect.RainColorTop.r", 1},
        {"Effect.RainColorTop.g", 1},
        {"Effect.RainColorTop.b", 1},
        {"Effect.RainColorBottom.r", 1},
        {"Effect.RainColorBottom.g", 1},
        {"Effect.RainColorBottom.b", 1},
        {"Effect.Gradient.Top", 100},
        {"Effect.Gradient.Bottom", -100},
    };
    for (const auto& key : keys)
        tuning.GetValue(std::string("Rain.") + key.first, key.second);
}
