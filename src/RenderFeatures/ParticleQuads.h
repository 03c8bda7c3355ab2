// What the particle systems share: the quality divisor of their birth rates, the index pattern of
// their camera-facing quads, the white material they draw with and the setting of their effects'
// standard variables.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/EffectVariable.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <string>

class Effect;
class Object;

// 4 - quality + 1, never below 1: the highest qualities are not made denser than the best one.
float ParticleQualityDivisor(int graphicsQuality);

// Quad q over vertices 4q..4q+3 is the triangles (4q, 4q+3, 4q+1) and (4q+1, 4q+3, 4q+2).
void WriteParticleQuadIndices(uint32_t* indices, uint32_t quads);
// A pooled buffer of 32-bit indices holding the pattern for that many quads, named "Particles".
CBufferManager<IB>::BufferPtr CreateParticleQuadIndices(uint32_t quads);

// Diffuse and ambient white, no specular or emissive, power 1.
void SetWhiteMaterial(IDirect3DDevice9* device);

// Writes a variable of the effect's first technique; one the effect lacks is logged with
// "Error: Can't find variable ..." and skipped. The name printed is the effect's, or fallbackName
// while the effect is still empty.
class ParticleEffectVariables
{
public:
    ParticleEffectVariables(Effect& effect, const std::string& fallbackName);

    void SetTexture(const char* name, IDirect3DBaseTexture9* texture);
    void SetVector(const char* name, const D3DXVECTOR4& value);
    // The matrix goes to the shader transposed.
    void SetTransposedMatrix(const char* name, const D3DXMATRIX& matrix);
    // "ViewMatrix" and "ProjectionMatrix" from the state cache, "EyePosition" from the camera
    // ((0, 0, 0) without one).
    void SetViewVariables(const Object* camera);
    bool IsAccessed(const char* name) const;

private:
    EffectVariable* Find(const char* name);

    Effect& m_Effect;
    std::string m_FallbackName;
};
