// CitySceneTest: a scene test whose folder holds what every city set-up reads beside its main
// pack -- one start camera, the empty packs, the blank name lists and one start group. A fixture
// writes its own files over these after calling WriteCityFiles.
#pragma once

#include "Scene/PackMessages.h"
#include "Scene/SceneFixture.h"

class CitySceneTest : public SceneTest
{
protected:
    void WriteCityFiles()
    {
        ScenePack::Scene cameras;
        PackMessages::AddCamera(cameras, "Camera_01_01");
        WritePack("Cameras.SSS", cameras);
        for (const char* pack : {"Vehicles.SSS", "Imposters.SSS", "ReflectionObjects.SSS"})
            WritePack(pack, ScenePack::Scene());
        for (const char* list : {"alphablend_enable.txt", "blendadd_enable.txt", "custom_fog.txt",
                                 "fog_disable.txt", "ColorRamp.txt", "3DSoundCameras.txt",
                                 "UnderwaterObjects.txt", "AbovewaterObjects.txt",
                                 "Underwater_high.txt", "WetObjects.txt", "ReflectedObjects.txt"})
            WriteBytes(list, "\n");
        WriteBytes("CameraGroups.txt", "Start groups: 1\n");
    }
};
