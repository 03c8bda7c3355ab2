// The noise modifiers: a smooth sway (CNoiseRotation) and drift (CNoiseTranslation) that never
// repeats, as of a boat on water, driven by three channels of Perlin noise (CNoiseCoord), and the
// set-up that gives an object both with their tuning.
#pragma once

#include "Scene/ObjectModifier.h"
#include "Utils/Timer.h"

#include <d3dx9math.h>

#include <memory>
#include <string>

class Object;
class TuningControl;

// Three noise channels x, y, z. Each walks its own axis of the noise field along its own clock,
// whose speed is the channel's frequency; the seeds place different users on different stretches.
class CNoiseCoord
{
public:
    CNoiseCoord();

    // strength x noise for each enabled channel, 0 for the others. The first call takes the
    // seeds as the channels' offsets for good.
    D3DXVECTOR3 Evaluate();

    // Enables each channel whose strength exceeds 1e-6 in magnitude; an enabled channel stays
    // enabled, so a strength set back to 0 makes it give 0.
    void SetStrengths(float x, float y, float z);
    // The speeds of the channel clocks.
    void SetFrequencies(float x, float y, float z);
    void SetSeeds(float x, float y, float z);
    D3DXVECTOR3 GetSeeds() const { return D3DXVECTOR3(m_Seeds[0], m_Seeds[1], m_Seeds[2]); }

private:
    static constexpr int kChannels = 3;

    CLocalTimer m_Clocks[kChannels];
    float m_Seeds[kChannels] = {};
    float m_Offsets[kChannels] = {};
    bool m_bOffsetsTaken = false;
    float m_Strengths[kChannels] = {};
    bool m_Enabled[kChannels] = {};
};

// Turns the object about its own axes and origin by the noise taken as angles in radians.
class CNoiseRotation : public ObjectModifier, public CNoiseCoord
{
public:
    void Apply(Object* object) override;
    std::string GetTypeName() override { return "NoiseRotation"; }
};

// Moves the object's world position by the noise, in world axes.
class CNoiseTranslation : public ObjectModifier, public CNoiseCoord
{
public:
    void Apply(Object* object) override;
    std::string GetTypeName() override { return "NoiseTranslation"; }
};

// One object's sway and drift, held with shared ownership by whoever set them up.
struct NoiseMotion
{
    std::shared_ptr<CNoiseRotation> rotation;
    std::shared_ptr<CNoiseTranslation> translation;
};

// Where the next object's noise seeds begin: 0 at the start of the process, raised by 10000 for
// every object given noise motion, so that no two share a stretch of noise.
extern float g_NoiseTimeBase;

// Gives the object a noise rotation and then a noise translation: links their strengths and
// channel speeds to prefix + ".Noise.Rotation." and ".Noise.Translation." + "Strength." and
// "Frequency." + "x", "y", "z" (created holding 0 when missing; the links keep the modifiers
// alive), seeds all three channels of each with one value, rand() / 32767 x 9000 + timeBase,
// drawn for the rotation first, and appends both to the object's modifiers, rotation first.
NoiseMotion AttachNoiseMotion(Object* object, TuningControl* tuning, const std::string& prefix,
                              float timeBase);
