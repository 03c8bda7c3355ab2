// Light and LightList: the fixed-function device lights of the scene, their per-frame positions
// and the eight device slots the list hands out each frame.
#include "Scene/Light.h"

#include "Graphics/DeviceStateCache.h"
#include "ScenePack/Scene.pb.h"

#include <algorithm>
#include <utility>

namespace
{
D3DCOLORVALUE ColorValue(const ScenePack::Color& color)
{
    return D3DCOLORVALUE{color.r(), color.g(), color.b(), color.a()};
}

// All lists share the one state cache, so one of them at most is current.
LightList* g_pCurrentLightList = nullptr;
} // namespace

Light::Light(const ScenePack::Light& message)
    : Object(message.object()), stateCache(DeviceStateCache::Instance())
{
    light.Diffuse = ColorValue(message.diffuse());
    light.Specular = ColorValue(message.specular());
    light.Ambient = ColorValue(message.ambient());
    switch (message.type())
    {
    case ScenePack::Light::SPOT:
        light.Type = D3DLIGHT_SPOT;
        light.Falloff = message.falloff();
        light.Theta = message.theta();
        light.Phi = message.phi();
        break;
    case ScenePack::Light::DIRECTIONAL:
        light.Type = D3DLIGHT_DIRECTIONAL;
        break;
    default:
        light.Type = D3DLIGHT_POINT;
        break;
    }
    if (light.Type != D3DLIGHT_DIRECTIONAL)
    {
        light.Attenuation0 = message.attenconst();
        light.Attenuation1 = message.attenlinear();
        light.Attenuation2 = message.attenquad();
        light.Range = message.range();
        range = message.range();
    }
    excludedObjects.assign(message.excludedobject().begin(), message.excludedobject().end());
}

void Light::UpdateWorld(const D3DXMATRIX& parentWorld)
{
    // A light switched off holds its last pose: its animation is not evaluated either.
    if (!switchedOn)
        return;
    Object::UpdateWorld(parentWorld);
    light.Position = D3DXVECTOR3(world._41, world._42, world._43);
    // The light shines along the object's -z axis.
    light.Direction = D3DXVECTOR3(-world._31, -world._32, -world._33);
}

IDirect3DDevice9* Light::GetDevice() const
{
    return device ? device : stateCache->GetDevice();
}

bool Light::HasDeviceSlot() const
{
    if (!switchedOn || lightIndex < 0 ||
        lightIndex >= static_cast<int32_t>(DeviceStateCache::kLights))
        return false;
    // A light the current list passed over this frame keeps an old number that may name
    // another light's slot.
    const LightList* list = LightList::GetCurrent();
    if (!list || !list->Holds(this))
        return true;
    const std::vector<Light*>& given = list->GetSwitchedOnLights();
    return static_cast<size_t>(lightIndex) < given.size() && given[lightIndex] == this;
}

void Light::DisableSlot()
{
    if (!HasDeviceSlot())
        return;
    DeviceStateCache::LightSlot& slot = stateCache->GetLightSlot(lightIndex);
    IDirect3DDevice9* d3dDevice = GetDevice();
    if (!slot.enabled || !d3dDevice)
        return;
    if (FAILED(d3dDevice->LightEnable(lightIndex, FALSE)))
        return;
    slot.enabled = FALSE;
    stateCache->SetEnabledLightCount(stateCache->GetEnabledLightCount() - 1);
}

void Light::EnableSlot()
{
    if (!HasDeviceSlot())
        return;
    DeviceStateCache::LightSlot& slot = stateCache->GetLightSlot(lightIndex);
    IDirect3DDevice9* d3dDevice = GetDevice();
    if (slot.enabled || !d3dDevice)
        return;
    if (FAILED(d3dDevice->LightEnable(lightIndex, TRUE)))
        return;
    slot.enabled = TRUE;
    stateCache->SetEnabledLightCount(stateCache->GetEnabledLightCount() + 1);
}

LightList::LightList() : stateCache(DeviceStateCache::Instance()) {}

LightList::~LightList()
{
    if (g_pCurrentLightList != this)
        return;
    g_pCurrentLightList = nullptr;
    stateCache->ClearCurrentLights();
}

LightList* LightList::GetCurrent()
{
    return g_pCurrentLightList;
}

bool LightList::Holds(const Light* light) const
{
    return std::find(lights.begin(), lights.end(), light) != lights.end();
}

void LightList::Add(Light* light)
{
    lights.push_back(light);
    int32_t on = 0;
    for (Light* each : lights)
        each->lightIndex = each->switchedOn ? on++ : -1;
    // The shaders also ask whether the current list holds any light at all.
    if (g_pCurrentLightList == this)
        PublishLights();
}

void LightList::Apply()
{
    g_pCurrentLightList = this;
    IDirect3DDevice9* cacheDevice = stateCache->GetDevice();
    // Every slot goes off first; the chosen lights are switched on again below, so the cache
    // keeps describing what the device really has.
    for (DWORD k = 0; k < DeviceStateCache::kLights && cacheDevice; ++k)
    {
        DeviceStateCache::LightSlot& slot = stateCache->GetLightSlot(k);
        if (!slot.enabled || FAILED(cacheDevice->LightEnable(k, FALSE)))
            continue;
        slot.enabled = FALSE;
        stateCache->SetEnabledLightCount(stateCache->GetEnabledLightCount() - 1);
    }
    switchedOn.clear();
    DWORD i = 0;
    for (Light* light : lights)
    {
        if (!light->switchedOn)
            continue;
        ApplyToSlot(*light, i);
        switchedOn.push_back(light);
        if (++i == DeviceStateCache::kLights)
            break;
    }
    PublishLights();
}

void LightList::PublishLights()
{
    LightSet published;
    published.listedCount = lights.size();
    for (const Light* light : switchedOn)
    {
        LightValues values;
        values.light = light->light;
        const float* position = light->GetWorldPosition();
        values.worldPosition = D3DXVECTOR4(position[0], position[1], position[2], position[3]);
        values.range = light->range;
        values.shaderAttenuationSmoothness = light->shaderAttenuationSmoothness;
        published.switchedOn.push_back(values);
    }
    stateCache->SetCurrentLights(std::move(published));
}

void LightList::ApplyToSlot(Light& light, DWORD i)
{
    light.lightIndex = static_cast<int32_t>(i);
    const float* position = light.GetWorldPosition();
    light.light.Position = D3DXVECTOR3(position[0], position[1], position[2]);
    IDirect3DDevice9* d3dDevice = light.GetDevice();
    if (!d3dDevice)
        return;
    DeviceStateCache::LightSlot& slot = stateCache->GetLightSlot(i);
    if (SUCCEEDED(d3dDevice->SetLight(i, &light.light)))
        slot.light = light.light;
    if (slot.enabled || FAILED(d3dDevice->LightEnable(i, TRUE)))
        return;
    slot.enabled = TRUE;
    stateCache->SetEnabledLightCount(stateCache->GetEnabledLightCount() + 1);
}
