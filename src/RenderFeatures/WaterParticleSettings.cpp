// The water particle settings' tuning keys: From/To pairs linked as pairs, the appearance times
// scaled by the quality divisor.
#include "RenderFeatures/WaterParticleSettings.h"

#include "RenderFeatures/ParticleUpdateThread.h"

namespace
{
// A null guard gives a lock that owns no mutex, so the callbacks below can hold the result in the
// same way whether or not an update thread exists.
std::unique_lock<std::mutex> LockOf(ParticleUpdateThread* guard)
{
    return guard ? guard->Lock() : std::unique_lock<std::mutex>();
}
} // namespace

void CWaterParticleSettings::BindTuning(TuningControl& tuning, const std::string& prefix,
                                        ParticleUpdateThread* guard)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    // One range: its two keys, the defaults handed to the tuning for them, and the two members
    // that the callback fills. The defaults differ from the members' initial values, for example a
    // life time of 10 to 15 against 2 to 2.
    struct Pair
    {
        const char* from;
        const char* to;
        float createdFrom, createdTo;
        float* first;
        float* second;
        bool scaled;
    };
    const Pair pairs[] = {
        {"ParticleLifeTimeFrom", "ParticleLifeTimeTo", 10, 15, &lifeTimeFrom, &lifeTimeTo, false},
        {"ParticleAppearTimeFrom", "ParticleAppearTimeTo", 0.01f, 0.05f, &appearTimeFrom,
         &appearTimeTo, true},
        {"ParticleStartSizeFrom", "ParticleStartSizeTo", 10, 50, &startSizeFrom, &startSizeTo,
         false},
        {"ParticleSizeSpeedFrom", "ParticleSizeSpeedTo", 0, 0, &sizeSpeedFrom, &sizeSpeedTo, false},
        {"ParticleStartAngleFrom", "ParticleStartAngleTo", 0, 6.2831855f, &startAngleFrom,
         &startAngleTo, false},
        {"ParticleAngleSpeedFrom", "ParticleAngleSpeedTo", 1, 2, &angleSpeedFrom, &angleSpeedTo,
         false},
        {"ParticleMoveSpeedFrom", "ParticleMoveSpeedTo", 100, 200, &moveSpeedFrom, &moveSpeedTo,
         false},
    };
    for (const Pair& pair : pairs)
    {
        const std::string from = prefix + "." + pair.from, to = prefix + "." + pair.to;
        tuning.GetValue(from, pair.createdFrom);
        tuning.GetValue(to, pair.createdTo);
        // The callback outlives this function, and the table with it, so the pointers and the flag
        // are copied out of the row. Capturing the row by reference would dangle.
        float* first = pair.first;
        float* second = pair.second;
        const bool scaled = pair.scaled;
        tuning.AddParameterLink(
            from, to,
            [this, guard, first, second, scaled](float a, float b)
            {
                // One lock covers both writes, so a reader that holds the guard can't meet a new
                // lower bound beside an old upper one.
                auto lock = LockOf(guard);
                // The divisor is read when the callback runs, not when it is bound, and a later
                // change of it alone does not rescale the times. With a divisor of 2, the defaults
                // 0.01 and 0.05 are stored as 0.02 and 0.1.
                const float scale = scaled ? qualityDivisor : 1.0f;
                *first = a * scale;
                *second = b * scale;
            },
            owner);
    }
    struct Single
    {
        const char* key;
        float created;
        float* value;
    };
    const Single singles[] = {
        {"ParticleStartTransparenceTime", 3, &fadeInTime},
        {"ParticleEndTransparenceTime", 3, &fadeOutTime},
        {"ParticleMaxTransparence", 1, &maxTransparence},
        {"AirDragCoefficient", 0, &airDrag},
        {"Gravity", -9.8f, &gravity},
    };
    for (const Single& single : singles)
    {
        const std::string key = prefix + "." + single.key;
        tuning.GetValue(key, single.created);
        // Copied for the same reason as in the pairs: the row is gone when the callback runs.
        float* target = single.value;
        tuning.AddParameterLink(
            key,
            [guard, target](float value)
            {
                auto lock = LockOf(guard);
                *target = value;
            },
            owner);
    }
}
