// The fixture of the scripting tests over the scripting test pack (written by the build beside
// this program): the pack loaded into a scene on the program's device, its tree updated.
#pragma once

#include "Graphics/GraphicsTest.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Storage.h"

#include <memory>

class TestPackTest : public GraphicsTest
{
protected:
    static constexpr const char* kPack = "ScriptingTestPack.SSS";

    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_Disk.SetRootDirectory(".");
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        scene = std::make_unique<Scene>(device);
        ASSERT_TRUE(scene->Load(kPack, nullptr));
        ASSERT_NE(nullptr, scene->GetGeomObject("X_dummy")) << kPack << " did not load";
        scene->GetRoot()->UpdateTree();
    }
    // A Lua state whose wrappers reach the scene must be closed first: the wrappers' animations
    // let go of the scene's objects.
    void TearDown() override
    {
        scene.reset();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
    }

    std::unique_ptr<Scene> scene;

private:
    Storage::CDiskStorage m_Disk;
};
