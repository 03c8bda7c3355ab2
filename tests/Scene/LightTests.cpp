// Tests of Light and LightList: the device light built from a pack light, the pose of a light
// switched off, the numbering of the list, the eight device slots of a frame, the lights the list
// publishes through the state cache and switching one light's slot off and on.
#include "Scene/Light.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/PackFileFixture.h"
#include "Support/TestDevice.h"

#include <memory>

namespace
{
using namespace PackMessages;

// Returns the light by value because the scene that holds it is local and ends with the call. The
// settings differ from each other, so a value that lands in the wrong field of the device light
// shows in a comparison.
ScenePack::Light PackLight(ScenePack::Light::Type type)
{
    ScenePack::Scene pack;
    ScenePack::Light* light = AddLight(pack, "Lamp");
    light->set_type(type);
    SetColor(light->mutable_diffuse(), 0.1f, 0.2f, 0.3f, 0.4f);
    light->set_range(250);
    light->set_falloff(2);
    light->set_attenconst(1);
    light->set_attenlinear(0.5f);
    light->set_attenquad(0.25f);
    light->set_theta(0.3f);
    light->set_phi(0.6f);
    light->add_excludedobject("Tree");
    light->add_excludedobject("House");
    return *light;
}

class LightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        // The test device and the cache are both reached through shared accessors, so what one
        // test leaves in them would show in the next. The setup therefore resets both sides.
        cache = DeviceStateCache::Instance();
        cache->SetDefaultStates(device);
        // The cache's slot records start from a device with every light off.
        for (DWORD k = 0; k < DeviceStateCache::kLights; ++k)
        {
            device->LightEnable(k, FALSE);
            cache->GetLightSlot(k) = DeviceStateCache::LightSlot();
        }
        // The count is held apart from the slot records. Writing the records directly does not
        // change it, so it is set to zero by hand.
        cache->SetEnabledLightCount(0);
    }

    // Lights switched on and given the device, as the scene registers them.
    std::vector<std::unique_ptr<Light>> MakeLights(int count)
    {
        // Holding the lights through unique_ptr keeps their addresses fixed while the vector grows
        // or is moved out, so a list can be given raw pointers to them.
        std::vector<std::unique_ptr<Light>> made;
        for (int i = 0; i < count; ++i)
        {
            ScenePack::Light message = PackLight(ScenePack::Light::POINT);
            message.mutable_object()->set_name("Lamp" + std::to_string(i + 1));
            made.emplace_back(new Light(message));
            made.back()->device = device;
            made.back()->switchedOn = true;
            // The x position identifies the light: lights[0] stands at 1, lights[9] at 10. A test
            // can then read from a slot's position which light occupies it.
            made.back()->world._41 = static_cast<float>(i + 1);
        }
        return made;
    }

    // Asks the device itself, so that a cache record and the real state can be compared. A failed
    // query leaves the answer at FALSE.
    BOOL DeviceEnabled(DWORD k) const
    {
        BOOL enabled = FALSE;
        device->GetLightEnable(k, &enabled);
        return enabled;
    }

    IDirect3DDevice9* device = nullptr;
    DeviceStateCache* cache = nullptr;
};

TEST_F(LightTest, DeviceLightFollowsTheKindOfPackLight)
{
    struct Case
    {
        ScenePack::Light::Type type;
        D3DLIGHTTYPE expected;
        float range, attenuation1, theta;
    };
    // The pack light carries range 250, linear attenuation 0.5 and theta 0.3 for each kind. The
    // expected zeros are therefore values the constructor leaves out: theta for a point light, and
    // all three for a directional one.
    const Case cases[] = {
        {ScenePack::Light::POINT, D3DLIGHT_POINT, 250, 0.5f, 0},
        {ScenePack::Light::SPOT, D3DLIGHT_SPOT, 250, 0.5f, 0.3f},
        {ScenePack::Light::DIRECTIONAL, D3DLIGHT_DIRECTIONAL, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Light light(PackLight(c.type));
        EXPECT_EQ("Lamp", light.name);
        EXPECT_EQ(ObjectType::Light, light.GetType());
        EXPECT_EQ(c.expected, light.light.Type);
        EXPECT_EQ(c.range, light.range);
        EXPECT_EQ(c.range, light.light.Range);
        EXPECT_EQ(c.attenuation1, light.light.Attenuation1);
        EXPECT_EQ(c.theta, light.light.Theta);
        EXPECT_EQ(0.4f, light.light.Diffuse.a);
        EXPECT_EQ(std::vector<std::string>({"Tree", "House"}), light.excludedObjects);
        EXPECT_FALSE(light.switchedOn);
    }
}

TEST_F(LightTest, ALightSwitchedOffKeepsItsPose)
{
    Light light(PackLight(ScenePack::Light::POINT));
    D3DXMATRIX parent;
    D3DXMatrixTranslation(&parent, 5, 6, 7);
    light.UpdateWorld(parent);
    // A new light starts switched off, so the parent's translation of 5 does not reach its world
    // matrix.
    EXPECT_EQ(0.0f, light.world._41);

    light.switchedOn = true;
    light.UpdateWorld(parent);
    EXPECT_EQ(5.0f, light.light.Position.x);
    // With no rotation in the parent, the light shines along its own negative z axis.
    EXPECT_EQ(-1.0f, light.light.Direction.z);

    light.switchedOn = false;
    D3DXMatrixTranslation(&parent, 50, 60, 70);
    light.UpdateWorld(parent);
    EXPECT_EQ(5.0f, light.world._41);
}

TEST_F(LightTest, AddNumbersOnlyTheLightsSwitchedOn)
{
    auto lights = MakeLights(3);
    lights[1]->switchedOn = false;
    LightList list;
    for (auto& light : lights)
        list.Add(light.get());
    EXPECT_EQ(0, lights[0]->lightIndex);
    // A light that is off when added gets -1 and uses up no number, so the third light follows
    // with 1 instead of 2.
    EXPECT_EQ(-1, lights[1]->lightIndex);
    EXPECT_EQ(1, lights[2]->lightIndex);
}

TEST_F(LightTest, TheFirstEightLightsSwitchedOnGetTheDeviceSlots)
{
    auto lights = MakeLights(10);
    LightList list;
    for (auto& light : lights)
        list.Add(light.get());
    list.Apply();
    EXPECT_EQ(&list, LightList::GetCurrent());
    EXPECT_EQ(8, cache->GetEnabledLightCount());
    for (DWORD k = 0; k < DeviceStateCache::kLights; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(static_cast<int32_t>(k), lights[k]->lightIndex);
        EXPECT_TRUE(cache->GetLightSlot(k).enabled);
        EXPECT_EQ(k + 1.0f, cache->GetLightSlot(k).light.Position.x);
        // The light is read back from the device because a correct cache record alone would not
        // show that the values arrived there.
        D3DLIGHT9 onDevice = {};
        ASSERT_EQ(D3D_OK, device->GetLight(k, &onDevice));
        EXPECT_EQ(k + 1.0f, onDevice.Position.x);
        EXPECT_TRUE(DeviceEnabled(k));
    }
    // Add goes on numbering past the last slot, so an index of 8 or more stands for a light
    // without one.
    EXPECT_EQ(8, lights[8]->lightIndex);
    EXPECT_EQ(9, lights[9]->lightIndex);
    EXPECT_EQ(8u, list.GetSwitchedOnLights().size());

    // A light switched off frees its slot: the rest move up one.
    lights[0]->switchedOn = false;
    list.Apply();
    // The second light, at x = 2, now holds slot 0. Nine lights are still on, so the eight slots
    // stay full and the ninth light moves from 8 to 7.
    EXPECT_EQ(2.0f, cache->GetLightSlot(0).light.Position.x);
    EXPECT_EQ(7, lights[8]->lightIndex);
    EXPECT_EQ(8, cache->GetEnabledLightCount());
}

TEST_F(LightTest, ApplyPublishesTheSwitchedOnLightsAndCountsEveryLight)
{
    auto lights = MakeLights(3);
    lights[1]->switchedOn = false;
    lights[2]->range = 40;
    lights[2]->shaderAttenuationSmoothness = 0.5f;
    // A fourth component other than 1 shows that the published world position takes the whole last
    // matrix row.
    lights[2]->world._44 = 2;
    LightList list;
    for (auto& light : lights)
        list.Add(light.get());
    list.Apply();

    const LightSet* published = cache->GetCurrentLights();
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(3u, published->listedCount);
    ASSERT_EQ(2u, published->switchedOn.size());
    // The light between them is off and skipped, so entry 1 is lights[2], at x = 3.
    const LightValues& second = published->switchedOn[1];
    EXPECT_EQ(3.0f, second.light.Position.x);
    EXPECT_EQ(D3DXVECTOR4(3, 0, 0, 2), second.worldPosition);
    EXPECT_EQ(40.0f, second.range);
    EXPECT_EQ(0.5f, second.shaderAttenuationSmoothness);
    // The range changed after construction is published separately. The device light keeps the 250
    // it was built with.
    EXPECT_EQ(250.0f, second.light.Range);

    // A light added to the current list counts at once; it waits for the next Apply for a slot.
    auto more = MakeLights(1);
    list.Add(more[0].get());
    published = cache->GetCurrentLights();
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(4u, published->listedCount);
    EXPECT_EQ(2u, published->switchedOn.size());
}

TEST_F(LightTest, AListOfSwitchedOffLightsPublishesAnEmptySetThatStillCountsThem)
{
    auto lights = MakeLights(2);
    LightList list;
    for (auto& light : lights)
    {
        light->switchedOn = false;
        list.Add(light.get());
    }
    list.Apply();
    const LightSet* published = cache->GetCurrentLights();
    // An empty set differs from a null one: null means that no list is current.
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(2u, published->listedCount);
    EXPECT_TRUE(published->switchedOn.empty());
}

TEST_F(LightTest, SwitchingASlotOffAndOnKeepsTheCacheTrue)
{
    auto lights = MakeLights(10);
    LightList list;
    for (auto& light : lights)
        list.Add(light.get());
    list.Apply();

    lights[2]->DisableSlot();
    EXPECT_FALSE(cache->GetLightSlot(2).enabled);
    EXPECT_FALSE(DeviceEnabled(2));
    EXPECT_EQ(7, cache->GetEnabledLightCount());
    // Disabling a slot that is already off must not lower the count a second time.
    lights[2]->DisableSlot();
    EXPECT_EQ(7, cache->GetEnabledLightCount());
    lights[2]->EnableSlot();
    EXPECT_TRUE(DeviceEnabled(2));
    EXPECT_EQ(8, cache->GetEnabledLightCount());

    // Without a slot of its own a light touches none.
    lights[9]->DisableSlot();
    lights[3]->switchedOn = false;
    // This light still carries index 3, but being switched off it no longer acts on that slot, and
    // the count stays at 8.
    lights[3]->DisableSlot();
    EXPECT_EQ(8, cache->GetEnabledLightCount());
}

TEST_F(LightTest, ALightPassedOverKeepsItsOldNumberButNoSlot)
{
    auto lights = MakeLights(10);
    lights[0]->switchedOn = false;
    LightList list;
    for (auto& light : lights)
        list.Add(light.get());
    // Added while off, lights[0] had no number and lights[8] received 7. Now that it is on, Apply
    // gives the slots to lights[0] to lights[7].
    lights[0]->switchedOn = true;
    list.Apply();
    ASSERT_EQ(7, lights[8]->lightIndex);
    // lights[7] and lights[8] both carry index 7 here. The index alone does not prove ownership,
    // and disabling by it would darken the slot of lights[7].
    lights[8]->DisableSlot();
    EXPECT_TRUE(cache->GetLightSlot(7).enabled);
    EXPECT_EQ(8, cache->GetEnabledLightCount());
}

TEST_F(LightTest, TheCacheForgetsADestroyedList)
{
    LightList other;
    {
        LightList list;
        // Even a list without lights becomes current and publishes a set.
        list.Apply();
        EXPECT_EQ(&list, LightList::GetCurrent());
        EXPECT_NE(nullptr, cache->GetCurrentLights());
    }
    EXPECT_EQ(nullptr, LightList::GetCurrent());
    EXPECT_EQ(nullptr, cache->GetCurrentLights());

    // A list that is not the current one leaves the current lights alone.
    auto lights = MakeLights(1);
    other.Add(lights[0].get());
    other.Apply();
    {
        // This list was never applied, so its destruction must not clear the current pointer or
        // the published lights, which belong to the other list.
        LightList list;
    }
    EXPECT_EQ(&other, LightList::GetCurrent());
    ASSERT_NE(nullptr, cache->GetCurrentLights());
    EXPECT_EQ(1u, cache->GetCurrentLights()->switchedOn.size());
}
} // namespace
