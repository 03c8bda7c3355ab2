// The water emitter's curves, birth timing and new drops.
#include "RenderFeatures/WaterParticleEmitter.h"

#include "RenderFeatures/WaterParticleSettings.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cstdlib>

// Decides when drops are born, where they start and which way they fly. A time step goes into
// CountNewParticles, and each birth it reports needs one CreateParticle call, which evaluates
// three curves at one shared segment and parameter. Points must enter a path through Add, which
// keeps the segment count that bounds the curve lookups in step with them.
void CWaterParticleEmitter::Path::Add(const D3DXVECTOR3& point)
{
    points.push_back(point);
    segmentCount = static_cast<int>(points.size()) - 1;
}

CWaterParticleEmitter::CWaterParticleEmitter(const CWaterParticleSettings* settingsIn)
    : settings(settingsIn)
{
}

void CWaterParticleEmitter::EvaluatePath(const Path& path, int segment, float s, D3DXVECTOR3& out)
{
    if (segment < 0 || segment >= path.segmentCount)
        return;
    const int last = static_cast<int>(path.points.size()) - 1;
    const std::vector<D3DXVECTOR3>& p = path.points;
    // With three points, segment 1 uses points 0, 1, 2 and 2 again.
    D3DXVec3CatmullRom(&out, &p[std::max(segment - 1, 0)], &p[segment], &p[segment + 1],
                       &p[std::min(segment + 2, last)], s);
}

int CWaterParticleEmitter::CountNewParticles(float dt)
{
    const float t = sinceLast + dt;
    // A sum equal to the interval still waits.
    if (t <= nextInterval)
    {
        sinceLast = t;
        return 0;
    }
    int count = 0;
    float acc = sinceLast;
    while (acc < t)
    {
        // With 0.25 waited, a step of 1 and an interval of 0.5, the sum goes to 0.75; if 0.25 and
        // 0.5 are drawn next, it goes to 1.0 and 1.5, past 1.25, giving three births.
        acc += nextInterval;
        nextInterval = RandomFloat(settings->appearTimeFrom, settings->appearTimeTo);
        ++count;
        // An interval of 0 or less would never reach the end of the step.
        if (nextInterval <= 0)
            break;
    }
    sinceLast = 0;
    return count;
}

void CWaterParticleEmitter::CreateParticle(CWaterParticle& particle) const
{
    const float kUnit = 1.0f / 32767.0f;
    const int segment = rand() % std::max(mainPath.segmentCount, 1);
    const float s = static_cast<float>(rand()) * kUnit;
    D3DXVECTOR3 position(0, 0, 0), t1(0, 0, 0), t2(0, 0, 0);
    EvaluatePath(mainPath, segment, s, position);
    EvaluatePath(targetPath1, segment, s, t1);
    EvaluatePath(targetPath2, segment, s, t2);
    const float u = static_cast<float>(rand()) * kUnit;
    // u = 0 aims at the first target path and u = 1 at the second. A target path without this
    // segment leaves its point at the origin.
    D3DXVECTOR3 direction = u * t2 + (1 - u) * t1 - position;
    D3DXVec3Normalize(&direction, &direction);
    particle.Init(*settings, position, direction);
}

void CWaterParticleEmitter::BindTuning(TuningControl& tuning, const std::string& prefix)
{
    const std::string key = prefix + "DrawDebug";
    tuning.GetValue(key, 0);
    tuning.AddParameterLink(
        key, [this](float value) { drawDebug = value > 0.5f; }, m_TuningLinks.Tag(tuning));
}
