// MaterialTechnique: the maps read from a pack, the effect chosen for the present maps and the
// effect name template, the choice of the technique and its passes, plain or by the OmniPass
// scheme.
#include "Graphics/MaterialTechnique.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/LightSet.h"
#include "Graphics/Material.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

void MaterialTechnique::LoadMaps(const ScenePack::Material& message,
                                 const TextureImageTable& images, IDirect3DDevice9* loadDevice,
                                 TextureCache* textures)
{
    m_Maps.Load(message, images, loadDevice, textures,
                m_pOwner ? m_pOwner->GetName() : message.name());
}

std::string MaterialTechnique::GetOwnerName() const
{
    return m_pOwner ? m_pOwner->GetName() : std::string();
}

Technique* MaterialTechnique::GetChosenTechnique()
{
    std::vector<Technique>& techniques = m_MetaEffect.GetTechniques();
    if (m_nChosenTechnique < 0 || m_nChosenTechnique >= static_cast<int>(techniques.size()))
        return nullptr;
    return &techniques[m_nChosenTechnique];
}

const Technique* MaterialTechnique::GetChosenTechnique() const
{
    return const_cast<MaterialTechnique*>(this)->GetChosenTechnique();
}

void MaterialTechnique::ResetChoice()
{
    m_bValid = false;
    m_nChosenTechnique = -1;
}

// ---- Effect selection -----------------------------------------------------------------------

void MaterialTechnique::Prepare()
{
    if (!m_pStateCache)
        m_pStateCache = DeviceStateCache::Instance();
    if (!m_pDevice)
        m_pDevice = m_pStateCache->GetDevice();
    SelectEffect();
}

// A failed selection keeps the effect an earlier one found.
void MaterialTechnique::SelectEffect()
{
    m_OmniPass.Deactivate();
    Effect* found = EffectManager::Instance()->FindMaterialEffect(
        m_Maps.GetPresentSlotNames(), m_strEffectNameTemplate, "effect ", GetOwnerName());
    if (found)
    {
        m_bEffectFound = true;
        m_bNewSelection = true;
        m_MetaEffect = *found;
        if (m_MetaEffect.IsMetaEffect())
        {
            CLuaMetaText& text = m_MetaEffect.GetMetaText();
            text.SplitBlocks();
            text.outputText.clear();
            text.updated = false;
        }
    }
    m_bValid = false;
}

bool MaterialTechnique::UsesEffect(const std::string& name) const
{
    return name == m_MetaEffect.GetName() || name == m_OmniPass.GetAmbientEffectName();
}

bool MaterialTechnique::TakeNewSelection()
{
    const bool selected = m_bNewSelection;
    m_bNewSelection = false;
    return selected;
}

// ---- Technique choice -----------------------------------------------------------------------

// The chosen technique's passes are applied once inside a push, so that the first draw finds
// its shaders and states ready; the pop undoes every state they set.
void MaterialTechnique::ChooseTechnique()
{
    if (!m_bEffectFound)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    // A technique whose passes were all dropped cannot draw: it counts as no technique.
    Technique* chosen = m_MetaEffect.GetFirstValidTechnique();
    if (!chosen)
    {
        g_Log.Print("Can't find valid technique in selected effect %s\n%s",
                    m_MetaEffect.GetName().c_str(), "");
        ResetChoice();
        cache.PopStates();
        return;
    }
    m_nChosenTechnique = static_cast<int>(chosen - m_MetaEffect.GetTechniques().data());
    // The light-array lists go with the variables let go here.
    m_Bindings.Clear();
    BindMapVariables();
    Material::SetShaderMatrices(*chosen, m_Bindings->objectVariableIds, m_Bindings->objects);
    if (chosen->GetName() == "OmniPass")
    {
        // The ambient technique's per-object variables are written with the chosen one's.
        if (m_OmniPass.Activate(*chosen, m_Maps, GetOwnerName()))
            Material::SetShaderMatrices(m_OmniPass.GetAmbientTechnique(),
                                        m_Bindings->objectVariableIds, m_Bindings->objects);
        const LightSet* lights = cache.GetCurrentLights();
        if (lights && lights->listedCount != 0)
            m_OmniPass.SetLightVariables(0, GetDrawnColours());
    }
    else
    {
        m_OmniPass.ClearAmbientTechnique();
    }
    SetObjectVariables(0);
    const int passes = GetPassCount();
    ApplyMapVariables(0);
    for (int i = 0; i < passes; ++i)
        chosen->ApplyPass(i);
    m_bValid = true;
    cache.PopStates();
}

// ---- Passes ---------------------------------------------------------------------------------

int MaterialTechnique::GetPassCount()
{
    const Technique* chosen = GetChosenTechnique();
    if (!chosen)
        m_nPassCount = 1;
    else if (!m_OmniPass.IsActive())
        m_nPassCount = chosen->GetPassCount();
    else
        m_nPassCount = m_OmniPass.GetPassCount(*chosen);
    return m_nPassCount;
}

int MaterialTechnique::GetLightForPass(int pass) const
{
    const Technique* chosen = GetChosenTechnique();
    return chosen ? m_OmniPass.GetLightForPass(*chosen, pass) : -1;
}

void MaterialTechnique::ApplyPass(int pass)
{
    Technique* chosen = GetChosenTechnique();
    if (!chosen)
        return;
    for (auto& watched : m_TexCoordWatch)
    {
        const int32_t now = static_cast<int32_t>(m_Maps.GetMap(watched.first)->GetTexCoordIndex());
        if (now != watched.second)
            m_bTexCoordChanged = true;
        watched.second = now;
    }
    ApplyMapVariables(GetLightForPass(pass));
    if (m_OmniPass.IsActive())
        m_OmniPass.ApplyPass(pass, *chosen, m_Maps, GetDrawnColours(), GetOwnerName());
    else
        chosen->ApplyPass(pass);
}

// ---- Texture-coordinate watch ---------------------------------------------------------------

void MaterialTechnique::WatchTexCoordIndex(int slot)
{
    m_TexCoordWatch[slot] = static_cast<int32_t>(m_Maps.GetMap(slot)->GetTexCoordIndex());
}

const int32_t* MaterialTechnique::FindWatchedTexCoordIndex(int slot) const
{
    auto watched = m_TexCoordWatch.find(slot);
    return watched == m_TexCoordWatch.end() ? nullptr : &watched->second;
}

bool MaterialTechnique::TakeTexCoordChange()
{
    const bool changed = m_bTexCoordChanged;
    m_bTexCoordChanged = false;
    return changed;
}
