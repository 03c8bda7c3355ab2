// CRainParticleSystem: the rain round the camera -- its drops, the emitter and settings that make
// them, the renderer that draws them, and the update thread that may advance them while the frame
// only draws.
#pragma once

#include "RenderFeatures/ParticleUpdateThread.h"
#include "RenderFeatures/RainParticleRenderer.h"
#include "RenderFeatures/RainParticles.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <memory>
#include <string>

class CRainParticleSystem
{
public:
    CRainParticleSystem();
    // Stops the update thread before anything else goes.
    ~CRainParticleSystem();
    CRainParticleSystem(const CRainParticleSystem&) = delete;
    CRainParticleSystem& operator=(const CRainParticleSystem&) = delete;

    // The settings', the renderer's and the emitter's keys, then ThreadedUpdate, UpdateInterval
    // and FixedUpdateTime under the prefix.
    void BindTuning(const std::string& prefix, TuningControl& tuning);
    // The mode switch (advance here by the clock's frame time, or leave it to the worker), then
    // the drawing.
    void FrameUpdate();
    // One advance on the calling thread, under the lock (the set-up's pre-run).
    void Advance(float seconds);
    // The camera the drops wrap round and the renderer's eye, from the main thread.
    void SetCamera(Camera* camera);
    // The emitter's fall direction, normalised; a zero vector keeps the previous direction.
    void SetMoveDirection(float x, float y, float z);

    CRainParticleRenderer& GetRenderer() { return m_Renderer; }
    CRainParticleEmitter& GetEmitter() { return m_Emitter; }
    CRainParticleSettings& GetSettings() { return m_Settings; }
    CRainParticleSimpleList& GetParticles() { return *m_pParticles; }
    ParticleUpdateThread& GetUpdateThread() { return m_UpdateThread; }
    CLocalTimer& GetClock() { return m_Clock; }
    bool IsThreadedUpdate() const { return m_ThreadedUpdate; }
    float GetFixedUpdateTime() const { return m_FixedUpdateTime; }
    RainLock MakeLock();

private:
    // The particles come first: the renderer and the settings point at them and at each other.
    std::unique_ptr<CRainParticleSimpleList> m_pParticles;
    CRainParticleRenderer m_Renderer;
    CRainParticleEmitter m_Emitter;
    CRainParticleSettings m_Settings;
    CLocalTimer m_Clock;
    bool m_ThreadedUpdate = false;
    // Bound for the tuning editor; the rain never reads it.
    float m_FixedUpdateTime = 0.01f;
    TuningLinkOwner m_TuningLinks;
    // Last, so that it is destroyed first: the worker stops before the drops go.
    ParticleUpdateThread m_UpdateThread;
};
