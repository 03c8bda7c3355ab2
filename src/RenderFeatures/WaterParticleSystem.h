// CWaterParticleSystem: spray and falling water along a curve of markers -- its emitter,
// settings, drops and renderer, advanced in whole fixed steps on the main thread or on its own
// update thread.
#pragma once

#include "RenderFeatures/ParticleUpdateThread.h"
#include "RenderFeatures/WaterParticleEmitter.h"
#include "RenderFeatures/WaterParticleList.h"
#include "RenderFeatures/WaterParticleRenderer.h"
#include "RenderFeatures/WaterParticleSettings.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <memory>
#include <string>

class CWaterParticleSystem
{
public:
    explicit CWaterParticleSystem(const std::string& name);
    // Stops the update thread before anything else goes.
    ~CWaterParticleSystem();
    CWaterParticleSystem(const CWaterParticleSystem&) = delete;
    CWaterParticleSystem& operator=(const CWaterParticleSystem&) = delete;

    // The thread keys under the prefix's first part, then the settings', the renderer's and the
    // emitter's keys under the prefix.
    void BindTuning(const std::string& prefix, TuningControl& tuning);
    // The mode switch (fixed steps of the frame's time here, or none while the worker runs),
    // the draw and the debug curves.
    void FrameUpdate();
    // Whole fixed steps of dt plus the time carried from before; the remainder is carried on.
    void UpdateFixedStep(float dt);
    // Every segment of the main path sampled six times, with the lines between the three curves
    // at each sample and along them, while the emitter's debug switch is on.
    void DrawDebugPaths();

    const std::string& GetName() const { return m_Name; }
    CWaterParticleRenderer& GetRenderer() { return m_Renderer; }
    CWaterParticleEmitter& GetEmitter() { return m_Emitter; }
    CWaterParticleSettings& GetSettings() { return m_Settings; }
    CWaterParticleSimpleList& GetParticles() { return *m_pParticles; }
    ParticleUpdateThread& GetUpdateThread() { return m_UpdateThread; }
    bool IsThreadedUpdate() const { return m_bThreadedUpdate; }
    float GetFixedUpdateTime() const { return m_FixedUpdateTime; }
    float GetCarriedStepTime() const { return m_CarriedStepTime; }

private:
    // The advance, with the thread's lock held.
    void AdvanceFixedSteps(float dt);

    std::string m_Name;
    CWaterParticleRenderer m_Renderer;
    CWaterParticleEmitter m_Emitter;
    CWaterParticleSettings m_Settings;
    std::unique_ptr<CWaterParticleSimpleList> m_pParticles;
    CLocalTimer m_Clock;
    bool m_bThreadedUpdate = false;
    float m_FixedUpdateTime = 0.01f;
    float m_CarriedStepTime = 0;
    TuningLinkOwner m_TuningLinks;
    // Last: it is stopped first, before the members its worker reads go.
    ParticleUpdateThread m_UpdateThread;
};
