// CopperGlen: the swaying foliage -- the groups of the optional "Leaves.txt", a Leaves entry for
// each of their objects drawn through the leaves effects, and the tuning of the groups and the
// fog.
#include "city/CopperGlen.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Storage.h"
#include "Utils/Utils.h"

namespace
{
const char* const kLeavesList = "Leaves.txt";

// The file is optional: an installation without it has no swaying foliage, and says nothing.
std::vector<std::string> ReadOptionalLines(const char* name)
{
    std::vector<std::string> lines;
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(name);
    if (!file)
        return lines;
    storage.Close(file);
    LoadStringsFile(name, lines);
    return lines;
}
} // namespace

void CopperGlen::InitLeaves()
{
    m_pLeavesManager = std::make_unique<LeavesManager>(m_pMainScene);
    m_pLeavesManager->SetEnableLighting(true);
    m_pLeavesManager->SetProjectedShadows(true);
    m_pLeavesManager->SetUseMaterialEffect(true);
    m_LeavesGroups = ReadLeavesGroups(ReadOptionalLines(kLeavesList), *m_pMainScene);
    for (const LeavesGroup& group : m_LeavesGroups)
    {
        for (GeomObject* object : group.objects)
        {
            // Drawn without blending: the effects test the alpha instead.
            object->renderStateOverrides.alphaBlendSet = true;
            if (!m_bAnimatedLeaves)
                continue;
            Leaves* leaves = m_pLeavesManager->AddLeaves(object->name);
            if (leaves)
                BindLeavesTuning(leaves, group.name);
            for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
            {
                Material* material = object->GetMesh(i)->GetMaterial();
                if (!material)
                    continue;
                const bool mixes = material->userProperties.is_object() &&
                                   material->userProperties.contains("diffuseMixMode");
                material->SetEffectNameTemplate(mixes ? "Leaves_MatDiffMix" : "Leaves");
            }
        }
    }
    if (m_bAnimatedLeaves)
        m_pLeavesManager->BindFogTuning(GetTuningControl(), m_TuningLinks.Tag(GetTuningControl()));
}

void CopperGlen::BindLeavesTuning(Leaves* leaves, const std::string& group)
{
    TuningControl& tuning = GetTuningControl();
    leaves->BindTuning(tuning, "Leaves." + group, m_TuningLinks.Tag(tuning));
}
