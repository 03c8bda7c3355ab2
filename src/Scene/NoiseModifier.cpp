// The noise modifiers: the channels' evaluation, the sway and the drift of an object, and their
// set-up with tuning links and seeds.
#include "Scene/NoiseModifier.h"

#include "Scene/Object.h"
#include "Utils/PerlinNoise.h"
#include "Utils/TuningControl.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Angles up to the float epsilon turn nothing and are left out.
const float kSmallestAngle = 1.1920929e-7f;
const float kSmallestStrength = 1e-6f;
// Each object's seeds lie in a stretch this long, 10000 apart.
const float kSeedRange = 9000;

typedef D3DXMATRIX*(WINAPI* AxisRotation)(D3DXMATRIX*, FLOAT);

void RotationOrIdentity(AxisRotation rotate, float angle, D3DXMATRIX* m)
{
    if (fabsf(angle) > kSmallestAngle)
        rotate(m, angle);
    else
        D3DXMatrixIdentity(m);
}

// Strength and frequency links of one modifier under branch + ".Strength." / ".Frequency.".
void LinkNoiseTuning(TuningControl* tuning, const std::string& branch,
                     const std::shared_ptr<CNoiseCoord>& noise)
{
    const std::string strength = branch + ".Strength.", frequency = branch + ".Frequency.";
    tuning->AddParameterLink(strength + "x", strength + "y", strength + "z",
                             [noise](float x, float y, float z) { noise->SetStrengths(x, y, z); });
    tuning->AddParameterLink(frequency + "x", frequency + "y", frequency + "z",
                             [noise](float x, float y, float z)
                             { noise->SetFrequencies(x, y, z); });
}

void Seed(CNoiseCoord* noise, float timeBase)
{
    const float seed = rand() * (kSeedRange / 32767) + timeBase;
    noise->SetSeeds(seed, seed, seed);
}
} // namespace

float g_NoiseTimeBase = 0.0f;

// ---- CNoiseCoord ----------------------------------------------------------------------

CNoiseCoord::CNoiseCoord() = default;

D3DXVECTOR3 CNoiseCoord::Evaluate()
{
    if (!m_bOffsetsTaken)
    {
        for (int i = 0; i < kChannels; ++i)
            m_Offsets[i] = m_Seeds[i];
        m_bOffsetsTaken = true;
    }
    float t[kChannels];
    for (int i = 0; i < kChannels; ++i)
        t[i] = static_cast<float>(m_Clocks[i].GetTime()) + m_Offsets[i];
    // Each channel walks its own axis of the field, so the three are independent.
    return D3DXVECTOR3(m_Enabled[0] ? m_Strengths[0] * PerlinNoise3(0, 0, t[0]) : 0,
                       m_Enabled[1] ? m_Strengths[1] * PerlinNoise3(0, t[1], 0) : 0,
                       m_Enabled[2] ? m_Strengths[2] * PerlinNoise3(t[2], 0, 0) : 0);
}

void CNoiseCoord::SetStrengths(float x, float y, float z)
{
    const float strengths[kChannels] = {x, y, z};
    for (int i = 0; i < kChannels; ++i)
    {
        m_Strengths[i] = strengths[i];
        if (fabsf(strengths[i]) > kSmallestStrength)
            m_Enabled[i] = true;
    }
}

void CNoiseCoord::SetFrequencies(float x, float y, float z)
{
    m_Clocks[0].SetSpeed(x);
    m_Clocks[1].SetSpeed(y);
    m_Clocks[2].SetSpeed(z);
}

void CNoiseCoord::SetSeeds(float x, float y, float z)
{
    m_Seeds[0] = x;
    m_Seeds[1] = y;
    m_Seeds[2] = z;
}

// ---- The modifiers --------------------------------------------------------------------

void CNoiseRotation::Apply(Object* object)
{
    const D3DXVECTOR3 angles = Evaluate();
    D3DXMATRIX rx, ry, rz;
    RotationOrIdentity(D3DXMatrixRotationX, angles.x, &rx);
    RotationOrIdentity(D3DXMatrixRotationY, angles.y, &ry);
    RotationOrIdentity(D3DXMatrixRotationZ, angles.z, &rz);
    // In the object's own axes about its own origin, y first.
    const D3DXMATRIX turned = ry * rx * rz * object->world;
    object->world = turned;
    if (object->frozen)
        object->ResetRecursive();
}

void CNoiseTranslation::Apply(Object* object)
{
    const D3DXVECTOR3 offset = Evaluate();
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, offset.x, offset.y, offset.z);
    const D3DXMATRIX moved = object->world * translation;
    object->world = moved;
    if (object->frozen)
        object->ResetRecursive();
}

NoiseMotion AttachNoiseMotion(Object* object, TuningControl* tuning, const std::string& prefix,
                              float timeBase)
{
    NoiseMotion motion;
    motion.rotation = std::make_shared<CNoiseRotation>();
    LinkNoiseTuning(tuning, prefix + ".Noise.Rotation", motion.rotation);
    motion.translation = std::make_shared<CNoiseTranslation>();
    LinkNoiseTuning(tuning, prefix + ".Noise.Translation", motion.translation);
    Seed(motion.rotation.get(), timeBase);
    Seed(motion.translation.get(), timeBase);
    object->modifiers.push_back(motion.rotation.get());
    object->modifiers.push_back(motion.translation.get());
    return motion;
}
