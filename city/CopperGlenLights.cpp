// CopperGlen: the lights -- the scene's lamps filed into light groups with their tuning, and
// each group's members drawn with the eight lights that suit them best and the sun.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <regex>
#include <utility>

namespace
{
// The device lights eight at a time.
constexpr size_t kDeviceLights = 8;

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The street, tunnel and pavement lamps and the one walk by the helipad also light the cars.
bool LightsCars(const std::string& group)
{
    if (StartsWith(group, "Unit_walk"))
        return group == "Unit_walk_helipad_01";
    return group == "road" || group == "tunnel" || group == "road_red" || group == "sidewalk" ||
           group == "center";
}

// The light's strength falls to a hundredth at its range, where it is cut; a light switched
// off keeps its attenuation and gets the range 0.
void ApplyRange(Light& light, float range, float enable)
{
    const float reach = range > 0.001f ? range : 0.001f;
    light.light.Attenuation0 = 0;
    light.light.Attenuation1 = 0;
    light.light.Attenuation2 = 100 / (reach * reach);
    const float cut = enable > 0.1f ? reach : 0.0f;
    light.light.Range = cut;
    light.range = cut;
}

float DistanceSquared(const float* a, const float* b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

struct Candidate
{
    Light* light;
    float distance;
};

// The group's lights that may light the object, each with its rank, the sun among them at 0.
std::vector<Candidate> CollectCandidates(const LightGroup& group, const float* objectPosition,
                                         const float* eye, Light* sun)
{
    std::vector<Candidate> candidates;
    const float* from = group.cameraMode ? eye : objectPosition;
    for (Light* light : group.lights)
    {
        light->switchedOn = false;
        const float distance = DistanceSquared(light->GetWorldPosition(), from);
        if (group.cameraMode || distance <= light->range * light->range || light == sun)
            candidates.push_back({light, distance});
    }
    if (!sun)
        return candidates;
    auto found = std::find_if(candidates.begin(), candidates.end(),
                              [sun](const Candidate& c) { return c.light == sun; });
    if (found != candidates.end())
        found->distance = 0;
    else
        candidates.push_back({sun, 0});
    return candidates;
}

// In camera mode the lights farthest from the eye come first, otherwise the nearest.
void RankCandidates(std::vector<Candidate>& candidates, bool cameraMode)
{
    if (candidates.size() <= kDeviceLights)
        return;
    std::sort(candidates.begin(), candidates.end(),
              [cameraMode](const Candidate& a, const Candidate& b)
              { return cameraMode ? a.distance > b.distance : a.distance < b.distance; });
}

void SwitchOffAll(LightList& list)
{
    for (Light* light : list.GetLights())
        light->switchedOn = false;
}
} // namespace

void CopperGlen::InitLights()
{
    const std::regex pattern("Light_(\\w+)_\\d+");
    for (Light* light : m_pMainScene->GetLightList().GetLights())
    {
        std::smatch match;
        if (std::regex_match(light->name, match, pattern))
        {
            const std::string group = match[1];
            if (LightsCars(group))
            {
                JoinLightGroup("CarGlass", light);
                JoinLightGroup("Car", light);
            }
            JoinLightGroup("Units", light);
            BindLightTuning(light, group);
            continue;
        }
        // The packs' load found the sun by its name.
        if (light == m_pSunLight)
        {
            light->switchedOn = false;
            for (const char* group : {"Car", "CarGlass", "Units"})
                JoinLightGroup(group, light);
            continue;
        }
        // The frame's moon switches every other light off for the scene's own drawing; a pack
        // without the sun is lit by its own lights, which stay as they are.
        if (m_pSunLight)
            light->switchedOn = false;
        g_Log.Print("Failed to match light source name: %s\n", light->name.c_str());
    }
    m_LightGroups["CarGlass"].priority = 50;
}

void CopperGlen::BindLightTuning(Light* light, const std::string& group)
{
    TuningControl& tuning = GetTuningControl();
    const void* owner = m_TuningLinks.Tag(tuning);
    // The group's values replace the scene's own for this light; the name goes in literally.
    tuning.RemoveParameterLinks("Scene\\." + EscapeRegex(light->name) + "\\..*");
    const std::string prefix = "Light." + group + ".";
    tuning.AddParameterLink(
        prefix + "Range", prefix + "Enable",
        [light](float range, float enable) { ApplyRange(*light, range, enable); }, owner);
    // The first light of a group gives the group its colour.
    const D3DCOLORVALUE& diffuse = light->light.Diffuse;
    tuning.GetValue(prefix + "Color.R", diffuse.r);
    tuning.GetValue(prefix + "Color.G", diffuse.g);
    tuning.GetValue(prefix + "Color.B", diffuse.b);
    tuning.GetValue(prefix + "Power", 1.0f);
    tuning.AddParameterLink(
        prefix + "Color.R", prefix + "Color.G", prefix + "Color.B", prefix + "Power",
        [light](float r, float g, float b, float power)
        {
            light->light.Diffuse = {r * power, g * power, b * power, 1};
            light->light.Specular = {r, g, b, 1};
        },
        owner);
}

void CopperGlen::DrawLightGroups()
{
    LightList& list = m_pMainScene->GetLightList();
    std::vector<LightGroup*> groups;
    for (auto& entry : m_LightGroups)
        groups.push_back(&entry.second);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const LightGroup* a, const LightGroup* b)
                     { return a->priority > b->priority; });
    const Camera* camera = m_pMainScene->GetCurrentCamera();
    const float origin[3] = {0, 0, 0};
    const float* eye = camera ? camera->GetWorldPosition() : origin;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    bool started = false;
    for (LightGroup* group : groups)
    {
        for (auto& member : group->members)
        {
            GeomObject* object = member.first;
            object->SetVisible(member.second, false);
            if (!member.second)
                continue;
            // A member is lit by its group's lights alone, whatever was on before the first.
            if (!started)
                SwitchOffAll(list);
            started = true;
            std::vector<Candidate> candidates =
                CollectCandidates(*group, object->GetWorldPosition(), eye, m_pSunLight);
            RankCandidates(candidates, group->cameraMode);
            for (size_t i = 0; i < candidates.size() && i < kDeviceLights; ++i)
                candidates[i].light->switchedOn = true;
            list.Apply();
            for (uint32_t mesh = 0; mesh < object->GetNumMeshes(); ++mesh)
                object->RenderMesh(cache, mesh);
            SwitchOffAll(list);
            object->SetVisible(false, false);
        }
    }
}

void CopperGlen::JoinLightGroup(const std::string& group, GeomObject* object)
{
    if (!object || object->GetNumMeshes() == 0)
        return;
    m_LightGroups[group].members[object] = object->IsVisible();
    // The groups draw their members: the scene's own drawing must not draw them again, lit by
    // the sun alone, in the frames where a step has shown them.
    if (m_pMainScene)
        RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *object);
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
