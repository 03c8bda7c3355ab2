// CWaterParticleEmitter: the curves a water particle system emits from and aims between, and the
// timing of its births.
#pragma once

#include "RenderFeatures/WaterParticle.h"
#include "Utils/TuningControl.h"

#include <d3dx9math.h>

#include <string>
#include <vector>

class CWaterParticleSettings;

class CWaterParticleEmitter
{
public:
    // A curve through marker positions; its segment count is the points less one.
    struct Path
    {
        std::vector<D3DXVECTOR3> points;
        int segmentCount = 0;

        void Add(const D3DXVECTOR3& point);
    };

    explicit CWaterParticleEmitter(const CWaterParticleSettings* settings);

    // The Catmull-Rom point of the segment at s in [0, 1], the end points doubled as outer
    // control points; past the path's last segment the output is left as it was.
    static void EvaluatePath(const Path& path, int segment, float s, D3DXVECTOR3& out);

    // The births due in a step of dt seconds: one when the step reaches the current interval,
    // and one more for each further drawn interval that still starts before the step ends.
    int CountNewParticles(float dt);
    // Only a main path with a segment emits.
    bool CanEmit() const { return mainPath.segmentCount >= 1; }
    // A drop on a random point of the main path, thrown towards a random point between the two
    // target paths at the same place.
    void CreateParticle(CWaterParticle& particle) const;

    // prefix + "DrawDebug" switches the debug curves.
    void BindTuning(TuningControl& tuning, const std::string& prefix);

    const CWaterParticleSettings* settings;
    Path mainPath, targetPath1, targetPath2;
    float nextInterval = 0;
    float sinceLast = 0;
    bool drawDebug = false;

private:
    TuningLinkOwner m_TuningLinks;
};
