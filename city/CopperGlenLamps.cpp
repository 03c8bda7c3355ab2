// CopperGlen: the lamps -- the billboards named for their halos, drawn sorted after the glass
// with a blending effect of their own.
#include "city/CopperGlen.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

namespace
{
const char* const kLampEffect = "Halo_MatDiffMix";
const char* const kLampTuningPrefix = "Halo.";
// No alpha, full white: the angle fade writes a lamp's brightness into these channels.
const D3DCOLOR kLampAmbient = 0x00FFFFFF;
} // namespace

void CopperGlen::AddLamp(GeomObject* lamp)
{
    AddToRenderQueue(m_LampList, *lamp);
    RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *lamp);
    // Only the first mesh glows; any other keeps its own material.
    Material* material = lamp->GetNumMeshes() > 0 ? lamp->GetMesh(0)->material : nullptr;
    if (material)
    {
        material->SetEffectNameTemplate(kLampEffect);
        material->Prepare();
        if (Technique* technique = material->GetTechnique())
            technique->BindTuningVariables(GetTuningControl(), kLampTuningPrefix);
    }
    lamp->ambientColor = kLampAmbient;
    lamp->ambientEnabled = true;
}

void CopperGlen::RenderLamps()
{
    DrawRenderQueue(m_LampList);
}
