// CopperGlen: the lights -- the scene's lamps filed into light groups with their tuning, and
// each group's members drawn with the eight lights that suit them best and the sun.
#include "city/CopperGlen.h"

#include "Scene/GeomObject.h"

void CopperGlen::InitLights() {}

void CopperGlen::DrawLightGroups() {}

void CopperGlen::JoinLightGroup(const std::string& group, GeomObject* object)
{
    if (!object || object->GetNumMeshes() == 0)
        return;
    m_LightGroups[group].members[object] = object->IsVisible();
}

void CopperGlen::JoinLightGroup(const std::string& group, Light* light)
{
    if (light)
        m_LightGroups[group].lights.insert(light);
}

void CopperGlen::SetLightGroupFlag(GeomObject* object, bool shown)
{
    for (auto& entry : m_LightGroups)
    {
        auto member = entry.second.members.find(object);
        if (member != entry.second.members.end())
            member->second = shown;
    }
}

std::vector<GeomObject*> CopperGlen::LightGroupObjects(const std::string& group) const
{
    std::vector<GeomObject*> objects;
    auto found = m_LightGroups.find(group);
    if (found == m_LightGroups.end())
        return objects;
    for (const auto& member : found->second.members)
        objects.push_back(member.first);
    return objects;
}
