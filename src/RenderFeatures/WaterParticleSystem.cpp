// The water particle system: its tuning, the fixed stepping, the frame and the debug curves.
#include "RenderFeatures/WaterParticleSystem.h"

#include "Graphics/DebugInfo.h"
#include "Utils/Log.h"

#include <cmath>

// Members are built in the order the class declares them, so the renderer exists before the list
// and starts with a null one, which the body fills in. The emitter gets the address of the
// settings before they are constructed, so its constructor may keep that address but must not read
// through it.
CWaterParticleSystem::CWaterParticleSystem(const std::string& name)
    : m_Name(name), m_Renderer(nullptr), m_Emitter(&m_Settings),
      m_pParticles(new CWaterParticleSimpleList(&m_Emitter, &m_Settings, &m_Renderer)),
      m_UpdateThread([this](float seconds) { AdvanceFixedSteps(seconds); })
{
    m_Renderer.particles = m_pParticles.get();
    m_Renderer.SetFillGuard(&m_UpdateThread);
    m_Settings.renderer = &m_Renderer;
}

CWaterParticleSystem::~CWaterParticleSystem()
{
    // The worker's callback steps the list that is released below, so the worker has to end first.
    m_UpdateThread.Stop();
    // The renderer outlives the list by a moment, so its raw pointer is cleared before the list
    // goes.
    m_Renderer.particles = nullptr;
    m_pParticles.reset();
}

void CWaterParticleSystem::BindTuning(const std::string& prefix, TuningControl& tuning)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    // The part before the first dot: "City.Water" gives "City", and a prefix without a dot is
    // taken whole. Systems that share this first part share the three thread keys.
    const std::string group = prefix.substr(0, prefix.find('.'));
    const std::string threaded = group + ".ThreadedUpdate";
    const std::string interval = group + ".UpdateInterval";
    const std::string step = group + ".FixedUpdateTime";
    tuning.GetValue(threaded, m_bThreadedUpdate ? 1.0f : 0.0f);
    tuning.AddParameterLink(
        threaded, [this](float value) { m_bThreadedUpdate = value > 0.5f; }, owner);
    tuning.GetValue(interval, 0.03f);
    tuning.GetValue(step, 0.01f);
    tuning.AddParameterLink(
        interval, step,
        [this, step](float seconds, float fixedStep)
        {
            // The interval is applied before the step is checked, so it takes effect even when the
            // step is refused.
            m_UpdateThread.SetInterval(seconds);
            // fmod by 0 or less has no meaning: the step in use stays.
            if (!(fixedStep > 0))
            {
                g_Log.Error("%s is %g: the step must be above 0, keeping %g\n", step.c_str(),
                            fixedStep, m_FixedUpdateTime);
                return;
            }
            // The worker reads the step while it advances, so the step changes only under its
            // lock.
            auto lock = m_UpdateThread.Lock();
            m_FixedUpdateTime = fixedStep;
        },
        owner);
    m_Settings.BindTuning(tuning, prefix, &m_UpdateThread);
    m_Renderer.BindTuning(tuning, prefix, &m_UpdateThread);
    m_Emitter.BindTuning(tuning, prefix + ".Emitter.");
}

// Splits the time into whole steps and a remainder. With a step of 0.01, 0.003 carried and dt
// 0.025, the total is 0.028: two steps run and 0.008 is carried. A total below one step runs
// nothing and is carried whole.
void CWaterParticleSystem::AdvanceFixedSteps(float dt)
{
    const float step = m_FixedUpdateTime;
    const float total = dt + m_CarriedStepTime;
    m_CarriedStepTime = std::fmod(total, step);
    const int n = static_cast<int>((total - m_CarriedStepTime) / step);
    for (int i = 0; i < n; ++i)
        m_pParticles->Update(step);
}

void CWaterParticleSystem::UpdateFixedStep(float dt)
{
    // The advance itself takes no lock, so this entry point takes it for callers on other threads.
    // Code that already holds the lock must not come through here.
    auto lock = m_UpdateThread.Lock();
    AdvanceFixedSteps(dt);
}

void CWaterParticleSystem::FrameUpdate()
{
    m_UpdateThread.FrameUpdate(m_bThreadedUpdate, m_Clock.GetElapsedTime());
    m_Renderer.Render();
    DrawDebugPaths();
}

void CWaterParticleSystem::DrawDebugPaths()
{
    // A main path without a segment has nothing to walk.
    if (!m_Emitter.drawDebug || m_Emitter.mainPath.segmentCount < 1)
        return;
    const D3DCOLOR kWhite = 0xFFFFFFFF;
    CDebugInfo& debug = CDebugInfo::GetInstance();
    D3DXVECTOR3 p0(0, 0, 0), p1(0, 0, 0), p2(0, 0, 0);
    for (int i = 0; i < m_Emitter.mainPath.segmentCount; ++i)
    {
        D3DXVECTOR3 previous[3];
        // Reset for each segment, so no line is drawn from the end of one segment to the start of
        // the next.
        bool first = true;
        // Adding 0.2 repeatedly may land slightly above 1, so the limit has slack to keep the
        // sixth sample at the segment's end; 1.2 is still shut out.
        for (float s = 0; s < 1.01f; s += 0.2f)
        {
            // All three curves are evaluated at the same segment and the same s, so the cross
            // lines join matching points.
            CWaterParticleEmitter::EvaluatePath(m_Emitter.mainPath, i, s, p0);
            CWaterParticleEmitter::EvaluatePath(m_Emitter.targetPath1, i, s, p1);
            CWaterParticleEmitter::EvaluatePath(m_Emitter.targetPath2, i, s, p2);
            debug.AddLine(p0, p1, kWhite);
            debug.AddLine(p0, p2, kWhite);
            debug.AddLine(p1, p2, kWhite);
            if (!first)
            {
                debug.AddLine(previous[0], p0, kWhite);
                debug.AddLine(previous[1], p1, kWhite);
                debug.AddLine(previous[2], p2, kWhite);
            }
            previous[0] = p0;
            previous[1] = p1;
            previous[2] = p2;
            first = false;
        }
    }
}
