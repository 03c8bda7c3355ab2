// CWaterParticleSettings: what a water particle system's births and drops follow, with the tuning
// keys that set it.
#pragma once

#include "Utils/TuningControl.h"

#include <string>

class CWaterParticleRenderer;
class ParticleUpdateThread;

class CWaterParticleSettings
{
public:
    // prefix + ".Particle...", ".AirDragCoefficient" and ".Gravity". The callbacks take the
    // guard's lock (when one is given), since the update thread reads what they write.
    void BindTuning(TuningControl& tuning, const std::string& prefix, ParticleUpdateThread* guard);

    float lifeTimeFrom = 2.0f, lifeTimeTo = 2.0f;
    float fadeInTime = 0.5f, fadeOutTime = 0.5f;
    float maxTransparence = 1.0f;
    float airDrag = 0.3f;
    // Seconds between births, already times the quality divisor.
    float appearTimeFrom = 0.01f, appearTimeTo = 0.02f;
    float startSizeFrom = 0.5f, startSizeTo = 1.0f;
    float sizeSpeedFrom = 0.0f, sizeSpeedTo = 0.5f;
    float startAngleFrom = 0.0f, startAngleTo = 6.2831855f;
    float angleSpeedFrom = -2.0f, angleSpeedTo = 2.0f;
    float moveSpeedFrom = 2.0f, moveSpeedTo = 5.0f;
    // Set by the city from "GraphicsQuality" before the tuning is bound.
    float qualityDivisor = 1.0f;
    // Acceleration along z.
    float gravity = 0.0f;
    // Source of the atlas grid the births choose their cell from; not owned.
    CWaterParticleRenderer* renderer = nullptr;

private:
    TuningLinkOwner m_TuningLinks;
};
