// CRainParticleSystem: the parts wired together, the tuning of the emitter and the update
// thread, and the frame: the camera taken, the mode switch, the drawing.
#include "RenderFeatures/RainParticleSystem.h"

#include <cmath>

// Wires the rain's parts together and runs its frame. FrameUpdate copies the camera position,
// gives the update thread the clock's speed and frame time, then has the renderer fill its buffer
// and draw. The update thread's callback advances the list, which asks the emitter for new drops.
// Setters and tuning links that write what an advance reads take the update thread's lock, passed
// on to the settings and the renderer as a function.
CRainParticleSystem::CRainParticleSystem()
    : m_pParticles(std::make_unique<CRainParticleSimpleList>(&m_Emitter, &m_Settings)),
      m_Renderer(m_pParticles.get()),
      m_UpdateThread([this](float seconds) { m_pParticles->Update(seconds); })
{
    // The list received the addresses of m_Emitter and m_Settings before either was constructed,
    // so its constructor may store those pointers but not read through them.
    m_Emitter.settings = &m_Settings;
    m_Settings.renderer = &m_Renderer;
}

CRainParticleSystem::~CRainParticleSystem()
{
    m_UpdateThread.Stop();
}

RainLock CRainParticleSystem::MakeLock()
{
    // The function captures this system, so it and the tuning links that keep a copy must not be
    // called after the system is gone.
    return [this] { return m_UpdateThread.Lock(); };
}

void CRainParticleSystem::BindTuning(const std::string& prefix, TuningControl& tuning)
{
    const RainLock lock = MakeLock();
    m_Settings.BindTuning(prefix, tuning, lock, m_TuningLinks);
    m_Renderer.BindTuning(prefix, tuning, lock);
    const void* owner = m_TuningLinks.Tag(tuning);
    const std::string p = prefix + ".";
    tuning.GetValue(p + "EmitterDispersionRadius", 0);
    tuning.AddParameterLink(
        p + "EmitterDispersionRadius",
        [this](float value)
        {
            auto guard = m_UpdateThread.Lock();
            m_Emitter.dispersionRadius = value;
        },
        owner);
    tuning.GetValue(p + "ThreadedUpdate", m_ThreadedUpdate ? 1.0f : 0.0f);
    // No lock is needed, as the advance does not read this flag; a change takes effect at the next
    // FrameUpdate.
    tuning.AddParameterLink(
        p + "ThreadedUpdate", [this](float value) { m_ThreadedUpdate = value > 0.5f; }, owner);
    tuning.GetValue(p + "UpdateInterval", 0.03f);
    tuning.GetValue(p + "FixedUpdateTime", 0.01f);
    tuning.AddParameterLink(
        p + "UpdateInterval", p + "FixedUpdateTime",
        [this](float interval, float fixedStep)
        {
            m_UpdateThread.SetInterval(interval);
            m_FixedUpdateTime = fixedStep;
        },
        owner);
}

void CRainParticleSystem::FrameUpdate()
{
    {
        // The guard has its own scope because Render takes the same lock again for the fill, and a
        // std::mutex must not be locked twice by one thread.
        auto guard = m_UpdateThread.Lock();
        RainShared::TakeCameraPosition();
    }
    m_UpdateThread.SetWorkerSpeed(m_Clock.GetSpeed());
    m_UpdateThread.FrameUpdate(m_ThreadedUpdate, m_Clock.GetElapsedTime());
    m_Renderer.Render(MakeLock());
}

void CRainParticleSystem::Advance(float seconds)
{
    auto guard = m_UpdateThread.Lock();
    m_pParticles->Update(seconds);
}

void CRainParticleSystem::SetCamera(Camera* camera)
{
    m_Renderer.camera = camera;
    // Only the shared camera needs the lock; the renderer's pointer above is used for drawing, not
    // by an advance.
    auto guard = m_UpdateThread.Lock();
    RainShared::SetCamera(camera);
}

// A zero (or not finite) vector has no direction: the drops keep the one they had.
void CRainParticleSystem::SetMoveDirection(float x, float y, float z)
{
    D3DXVECTOR3 direction(x, y, z);
    const float lengthSquared = D3DXVec3LengthSq(&direction);
    // The squared length can overflow to infinity even when each component is finite, so it is
    // tested itself. (0, 0, -5) gives 25, passes and is stored as (0, 0, -1).
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared))
        return;
    D3DXVec3Normalize(&direction, &direction);
    // The vector is finished before the lock is taken, so an advance sees either the old or the
    // new direction. Drops already falling keep their velocity.
    auto guard = m_UpdateThread.Lock();
    m_Emitter.direction = direction;
}
