// The fixture of the tests that need a whole scene: a Scene on the program's device, with the
// state cache at its defaults and the test's pack directory in front of the main storage.
#pragma once

#include "Graphics/DeviceStateCache.h"
#include "Scene/PackFileFixture.h"
#include "Scene/Scene.h"
#include "Support/TestDevice.h"

#include <memory>

class SceneTest : public PackFileTest
{
protected:
    void SetUp() override
    {
        PackFileTest::SetUp();
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        DeviceStateCache::Instance()->SetDefaultStates(device);
        scene.reset(new Scene(device));
    }
    void TearDown() override
    {
        scene.reset();
        PackFileTest::TearDown();
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
};
