// What the particle systems share: the quality divisor of their birth rates, the atlas grid
// counts, a particle's fades, the vertex and index pattern of their camera-facing quads and the
// buffers that hold them, the white material they draw with, the match of a reloaded effect and
// the setting of their effects' standard variables.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/EffectVariable.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <string>

class Effect;
class Object;

// 4 - quality + 1, never below 1: the highest qualities are not made denser than the best one.
float ParticleQualityDivisor(int graphicsQuality);

// A tuning value as an atlas grid count: truncated, below 1 (or not a number) giving 1, and kept
// small enough that a grid's cell count cannot overflow.
uint64_t ParticleGridCount(float value);

// The opacity of a particle of that age before its system's cap: rising over the fade-in, falling
// over the last fade-out of its lifetime, 1 between.
float ParticleFadeAlpha(float age, float lifetime, float fadeInTime, float fadeOutTime);

// One corner of a particle's quad as the effects read it; the vertex shader spreads the four
// corners of one place by angle and size.
struct ParticleQuadVertex
{
    D3DXVECTOR3 position;
    D3DCOLOR colour;
    float angle;
    float size;
    float u, v;
};
static_assert(sizeof(ParticleQuadVertex) == 32, "the effects read 32-byte vertices");
constexpr DWORD kParticleQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
// The four corners of a particle: white with its opacity as the alpha byte (trunc(alpha x 255),
// kept within 0..255 so that it never carries into red), corner k turned k quarter turns on.
void WriteParticleQuad(ParticleQuadVertex* quad, const D3DXVECTOR3& position, float alpha,
                       float angle, float size, const D3DXVECTOR2 (&uv)[4]);

// A dynamic, write-only default-pool vertex buffer of four vertices a quad for that many quads.
HRESULT CreateParticleVertexBuffer(IDirect3DDevice9* device, uint32_t quads, DWORD fvf,
                                   IDirect3DVertexBuffer9** buffer);
// Quad q over vertices 4q..4q+3 is the triangles (4q, 4q+3, 4q+1) and (4q+1, 4q+3, 4q+2).
void WriteParticleQuadIndices(uint32_t* indices, uint32_t quads);
// A pooled buffer of 32-bit indices holding the pattern for that many quads, named "Particles".
CBufferManager<IB>::BufferPtr CreateParticleQuadIndices(uint32_t quads);

// Whether a reloaded effect is the one of that name: its name after the effect set's prefix
// ("CG.RainParticle" and "RainParticle" both are "RainParticle").
bool IsReloadOf(const std::weak_ptr<Effect>& effect, const char* name);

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
