// Light and LightList: the device lights of the scene.
#include "Scene/Light.h"

#include "Graphics/DeviceStateCache.h"

Light::Light(const ScenePack::Light&) : Object(std::string()) {}
void Light::UpdateWorld(const D3DXMATRIX& parentWorld)
{
    Object::UpdateWorld(parentWorld);
}
void Light::DisableSlot() {}
void Light::EnableSlot() {}

LightList::LightList() : stateCache(DeviceStateCache::Instance()) {}
void LightList::Add(Light* light)
{
    lights.push_back(light);
}
void LightList::Apply() {}
