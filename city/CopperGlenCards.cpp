// CopperGlen: the cards -- the impostor groups made from the main scene's ".*Imposter" objects,
// drawn only into the water's reflection, and the lamps' halos, drawn after the rain and into
// the reflection.
#include "city/CopperGlen.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <algorithm>

namespace
{
const char* const kImpostorPattern = ".*Imposter";
const char* const kHaloPrefix = "Halo";
// "bb2_..." and "bb_..." billboards with "halo" or "Halo" in their names.
const char* const kLampPattern = "bb2?_.*[Hh]alo.*";
} // namespace

// The lamp billboards first: the halo sprites' placeholders leave the scene with the sprites.
void CopperGlen::InitHalos()
{
    if (!m_pMainScene)
        return;
    const RenderQueue& queue = m_pMainScene->GetRenderQueue();
    for (GeomObject* lamp : m_pMainScene->FindGeomObjects(kLampPattern))
    {
        // A billboard an earlier step took out of the scene's drawing (a parked car's halo, a
        // blended object) stays out: the lamp list would draw it where nothing shows it.
        if (lamp->GetPartCount() > 0 &&
            std::find(queue.begin(), queue.end(), lamp->GetPart(0)) == queue.end())
            continue;
        AddLamp(lamp);
    }
    m_Halos.AddObjects(*m_pMainScene, GetTuningControl(), kHaloPrefix);
    AddAngleFadeObjects("TrafficLights", *m_pMainScene, "bb2_.*traffic.*");
    AddAngleFadeObjects("Train", *m_pMainScene, "bb2_.*Loco.*");
    RegisterAngleFadeTuning(GetTuningControl(), kHaloPrefix);
}

void CopperGlen::InitImpostors()
{
    if (!m_pMainScene)
        return;
    m_Impostors.AddObjects(*m_pMainScene, kImpostorPattern);
    GetTuningControl().AddParameterLink(
        "Fog.Mode", [this](float mode) { m_Impostors.SetFogMode(mode); },
        m_TuningLinks.Tag(GetTuningControl()));
}

void CopperGlen::RenderHalos()
{
    if (Camera* camera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr)
        m_Halos.Render(*camera);
}

void CopperGlen::RenderReflectionCards()
{
    Camera* camera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!camera)
        return;
    for (ImpostorGroup& group : m_Impostors.GetGroups())
        group.Render(*camera);
    m_Halos.Render(*camera);
}
