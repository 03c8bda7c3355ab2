// Light: the scene object that carries one fixed-function device light, and LightList, the
// scene's lights of which the first eight switched on reach the device each frame.
#pragma once

#include "Scene/Object.h"

#include <d3d9.h>
#include <string>
#include <vector>

namespace ScenePack
{
class Light;
}
class DeviceStateCache;

class Light : public Object
{
public:
    explicit Light(const ScenePack::Light& message);

    ObjectType GetType() const override { return ObjectType::Light; }
    // A light switched off keeps its last world matrix, position and direction.
    void UpdateWorld(const D3DXMATRIX& parentWorld) override;

    // Switches the device slot off or on through the state cache's slot record; a refused
    // call leaves the record as it was.
    void DisableSlot();
    void EnableSlot();

    D3DLIGHT9 light = {};
    bool switchedOn = false;
    int32_t lightIndex = 0;
    IDirect3DDevice9* device = nullptr;
    std::vector<std::string> excludedObjects;
    DeviceStateCache* stateCache = nullptr;
    float shaderAttenuationSmoothness = 0;
    float range = 0;

    // The light's own device, else the state cache's.
    IDirect3DDevice9* GetDevice() const;

private:
    // Switched on and holding one of the eight device slots.
    bool HasDeviceSlot() const;
};

class LightList
{
public:
    LightList();
    // When it was the current list, no list is current any more and the state cache forgets
    // its lights.
    ~LightList();
    LightList(const LightList&) = delete;
    LightList& operator=(const LightList&) = delete;

    // The list applied last; null before the first Apply and after its destruction.
    static LightList* GetCurrent();

    // Appends the light and numbers the switched-on lights 0, 1, 2 ...; lights off get -1.
    void Add(Light* light);
    // Gives the device the first eight switched-on lights, in the order they were added, makes
    // this the current list and publishes its lights through the state cache.
    void Apply();

    const std::vector<Light*>& GetLights() const { return lights; }
    const std::vector<Light*>& GetSwitchedOnLights() const { return switchedOn; }
    bool Holds(const Light* light) const;

private:
    void ApplyToSlot(Light& light, DWORD slot);
    void PublishLights();

    std::vector<Light*> lights;
    std::vector<Light*> switchedOn;
    DeviceStateCache* stateCache;
};
