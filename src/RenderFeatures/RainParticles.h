// The rain's simulation: the drop record, the settings and the emitter that make new drops, the
// values all rain shares (the camera the window of drops follows, the pull on the drops), and the
// collection that ages, moves and wraps the drops and writes them into a vertex buffer.
#pragma once

#include "RenderFeatures/ParticleQuads.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Camera;
class CRainParticleRenderer;
class TuningControl;
class TuningLinkOwner;

// What every drop's advance reads of the world. Written on the main thread; an advance on the
// update thread reads them under the system's lock, which the writers hold too.
struct RainShared
{
    // Centres the window of drops; null wraps round the origin.
    static Camera* rainCamera;
    // rainCamera's position as the drops see it: the frame moves the camera itself without the
    // lock, so the advances read this copy, taken at the start of each frame.
    static D3DXVECTOR3 cameraPosition;
    static D3DXVECTOR3 rainAcceleration;

    // Sets the camera and takes its position at once.
    static void SetCamera(Camera* camera);
    static void TakeCameraPosition();
};

// Held by a tuning callback while it writes what an advance reads; empty takes no lock.
using RainLock = std::function<std::unique_lock<std::mutex>()>;
inline std::unique_lock<std::mutex> HoldRainLock(const RainLock& lock)
{
    return lock ? lock() : std::unique_lock<std::mutex>();
}

class CRainParticleSettings
{
public:
    // Creates the missing keys under the prefix with their defaults and links them.
    void BindTuning(const std::string& prefix, TuningControl& tuning, const RainLock& lock,
                    TuningLinkOwner& links);

    float lifeTimeFrom = 2.0f, lifeTimeTo = 2.0f;
    float fadeInTime = 0.5f;
    float fadeOutTime = 0.5f;
    float maxTransparence = 1.0f;
    int particlesPerSecond = 100;
    float startSizeFrom = 0.5f, startSizeTo = 1.0f;
    float startAngleFrom = 0, startAngleTo = 6.2831855f;
    float angleSpeedFrom = -2.0f, angleSpeedTo = 2.0f;
    float moveSpeedFrom = 2.0f, moveSpeedTo = 5.0f;
    // Stored only: the rain's fall has no noise.
    D3DXVECTOR3 noiseMoveStrength = D3DXVECTOR3(0, 0, 0);
    float noiseMoveFrequency = 0;
    float windowWidth = 1000.0f;
    float topLevel = 0, bottomLevel = 0;
    // Set by the owner before binding (ParticleQualityDivisor); NumParticlePerSecond is divided
    // by it.
    float qualityDivisor = 1.0f;
    // The source of the atlas grid new drops pick their cell from.
    const CRainParticleRenderer* renderer = nullptr;
};

class CRainParticle
{
public:
    void Init(const CRainParticleSettings& settings);
    // Ages, fades, turns, moves and wraps the drop round the shared camera.
    void Update(float dt);

    bool dead = false;
    D3DXVECTOR3 position = D3DXVECTOR3(0, 0, 0);
    float size = 0;
    D3DXVECTOR3 velocity = D3DXVECTOR3(0, 0, 0);
    float age = 0;
    float alpha = 0;
    float fadeInTime = 0, fadeOutTime = 0;
    float lifetime = 0;
    float angle = 0, angleSpeed = 0;
    const CRainParticleSettings* settings = nullptr;
    // Drawn at birth; the rain's motion does not use them.
    float noisePhase[2] = {0, 0};
    // The position moved by whole window widths to lie nearest the camera.
    D3DXVECTOR3 drawPosition = D3DXVECTOR3(0, 0, 0);
    int64_t cellColumn = 0, cellRow = 0;
};

class CRainParticleEmitter
{
public:
    // A new drop: place, size and spin from the settings, fall along the direction tilted by the
    // dispersion, and an atlas cell.
    void CreateParticle(CRainParticle& particle) const;

    D3DXVECTOR3 direction = D3DXVECTOR3(0, 0, -1);
    const CRainParticleSettings* settings = nullptr;
    float dispersionRadius = 0;
    // Emission time not yet turned into drops.
    float carriedTime = 0;
};

// The value a drop's distance from the camera's column becomes, in [-W/2, W/2].
float RainWrap(float a, float width);

class CRainParticleCollection
{
public:
    virtual ~CRainParticleCollection() = default;
    virtual void Update(float dt) = 0;
    // The drops written, at most kMaxDrawnParticles.
    virtual int FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer) = 0;
    // Every record, dead ones included.
    virtual uint64_t GetNumParticles() const = 0;
    virtual uint64_t GetNumAliveParticles() const = 0;

    static constexpr int kMaxDrawnParticles = 65535;
};

class CRainParticleSimpleList : public CRainParticleCollection
{
public:
    CRainParticleSimpleList(CRainParticleEmitter* emitter, const CRainParticleSettings* settings);

    // Reuses dead records for new drops in array order, appends the rest; a new drop is not
    // advanced in the step that makes it.
    void Update(float dt) override;
    int FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer) override;
    uint64_t GetNumParticles() const override { return m_Particles.size(); }
    uint64_t GetNumAliveParticles() const override;

    // Writes the live drops' vertices into memory of room for that many drops.
    int WriteVertices(ParticleQuadVertex* vertices, int room);
    const std::vector<CRainParticle>& GetParticles() const { return m_Particles; }

private:
    CRainParticleEmitter* m_pEmitter;
    const CRainParticleSettings* m_pSettings;
    std::vector<CRainParticle> m_Particles;
};
