// CopperGlen: the cards -- the impostor groups made from the main scene's ".*Imposter" objects,
// drawn only into the water's reflection, and the lamps' halos, drawn after the rain and into
// the reflection.
#include "city/CopperGlen.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"

namespace
{
const char* const kImpostorPattern = ".*Imposter";
const char* const kHaloPrefix = "Halo";
} // namespace

void CopperGlen::InitHalos()
{
    if (m_pMainScene)
        m_Halos.AddObjects(*m_pMainScene, GetTuningControl(), kHaloPrefix);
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
