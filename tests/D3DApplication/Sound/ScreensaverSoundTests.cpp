// The application's sound operations: the listener that follows the scene's camera, the M key,
// the sound switch and the release of the scene sounds.
#include "SoundTestApp.h"
#include "Support/LogCapture.h"
#include "Support/TempDirectory.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"

#include <gtest/gtest.h>

using namespace ToneFiles;

namespace
{
// Drives the application's sound operations and reads their results back from the DirectSound
// buffers, the global listener and the music player. Each test gets its own application and
// temporary folder. Set-up opens the sound device with music switched off and skips the test when
// no device is ready, so the test bodies can use buffers and the listener without checking for
// them.
class ScreensaverSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before InitSounds, which decides from the settings what gets the device. The music
        // player object exists even so, and the sound switch test relies on that.
        app.SetIntDefault("DisableMusic", 1);
        app.InitSounds();
        if (!app.m_bSoundsReady)
            GTEST_SKIP() << "no sound device";
    }

    SoundObject* AddSound(bool control3D)
    {
        SoundObject* sound = app.CreateSound(folder.Write("tone.wav", Wave(0.2)), control3D);
        // A fatal ASSERT needs a function returning void, so a missing buffer is only recorded
        // here and the sound is still returned.
        EXPECT_NE(nullptr, sound->m_pDSBuffer);
        return sound;
    }

    static LONG BufferVolume(SoundObject& sound)
    {
        // DirectSound volumes run from -10000 to 0, so 1 can't be mistaken for a volume that was
        // really read.
        LONG volume = 1;
        EXPECT_EQ(DS_OK, sound.m_pDSBuffer->GetVolume(&volume));
        return volume;
    }

    // Declared before the application, so it is destroyed after it and the wave files outlast the
    // sounds made from them.
    TempDirectory folder;
    SoundTestApp app;
};

void ExpectVector(float x, float y, float z, const D3DVECTOR& v)
{
    EXPECT_NEAR(x, v.x, 1e-5f);
    EXPECT_NEAR(y, v.y, 1e-5f);
    EXPECT_NEAR(z, v.z, 1e-5f);
}
} // namespace

// The scene is z-up and DirectSound y-up: the listener takes the camera with y and z exchanged,
// but an up vector the camera already hands out in listener order.
TEST_F(ScreensaverSoundTest, ListenerFollowsTheCurrentCamera)
{
    for (bool axisExchange : {false, true})
    {
        SCOPED_TRACE(axisExchange);
        delete app.m_pMainScene;
        app.m_pMainScene = new Scene(nullptr);
        auto* camera = new Camera("camera");
        app.m_pMainScene->AddObject(camera);
        app.m_pMainScene->SetCurrentCamera(camera);
        // Looking along the scene's +y, its top along +z.
        D3DXMatrixRotationX(&camera->world, D3DX_PI / 2);
        // The rotation call writes the whole matrix, so the translation has to follow it. Three
        // different numbers make a wrong exchange of axes visible.
        camera->world._41 = 1;
        camera->world._42 = 2;
        camera->world._43 = 3;
        camera->axisExchange = axisExchange;
        const float* position = camera->GetPosition();
        const D3DXVECTOR3 scenePosition(position[0], position[1], position[2]);
        // Both values differ from DirectSound's default of 1, so finding them in the listener
        // proves that the update passed the global parameters on.
        g_DSListenerParams.flDistanceFactor = 2.0f;
        g_DSListenerParams.flRolloffFactor = 0.5f;

        app.UpdateSoundPositions();

        // DirectSound needs the structure's size filled in before it will write to it.
        DS3DLISTENER listener = {};
        listener.dwSize = sizeof(listener);
        ASSERT_EQ(DS_OK, g_pDSListener->GetAllParameters(&listener));
        ExpectVector(scenePosition.x, scenePosition.z, scenePosition.y, listener.vPosition);
        // The third column of a Direct3D view matrix is the viewing direction in scene axes. Its y
        // (_23) and z (_33) change places for the listener.
        ExpectVector(camera->view._13, camera->view._33, camera->view._23, listener.vOrientFront);
        ExpectVector(0, 0, 0, listener.vVelocity);
        EXPECT_FLOAT_EQ(2.0f, listener.flDistanceFactor);
        EXPECT_FLOAT_EQ(0.5f, listener.flRolloffFactor);
        // With zero velocity and a zero Doppler factor, a moving camera doesn't bend the pitch of
        // the sounds.
        EXPECT_FLOAT_EQ(0.0f, listener.flDopplerFactor);
        const D3DXVECTOR3 up = camera->up;
        if (axisExchange)
            ExpectVector(up.x, up.y, up.z, listener.vOrientTop);
        else
            ExpectVector(up.x, up.z, up.y, listener.vOrientTop);
    }
}

TEST_F(ScreensaverSoundTest, SoundsFollowTheirObjectsWithTheListener)
{
    SoundObject* sound = AddSound(true);
    Object marker("marker");
    marker.world._41 = 4;
    marker.world._42 = 5;
    marker.world._43 = 6;
    sound->m_pAttachedObject = &marker;
    app.UpdateSoundPositions();
    D3DVECTOR position = {};
    ASSERT_EQ(DS_OK, sound->m_pDS3DBuffer->GetPosition(&position));
    // The scene position (4, 5, 6) arrives as (4, 6, 5), by the same exchange of y and z as the
    // listener's.
    ExpectVector(4, 6, 5, position);
}

TEST_F(ScreensaverSoundTest, MKeyMutesAndRestoresTheSceneSounds)
{
    // The percentage that the second key press has to bring back, about -774 in DirectSound units.
    app.SetIntDefault("SoundsVolumePercentage", 70);
    SoundObject* sound = AddSound(false);
    EXPECT_TRUE(app.OnHotKey('M'));
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(*sound));
    EXPECT_TRUE(app.OnHotKey('M'));
    EXPECT_EQ(VolumeToDirectSound(70), BufferVolume(*sound));
}

TEST_F(ScreensaverSoundTest, SoundSwitchSilencesAndRestoresSoundsAndMusic)
{
    // Sounds and music get different percentages, so restoring one from the other's setting would
    // show.
    app.SetIntDefault("SoundsVolumePercentage", 80);
    app.SetIntDefault("MusicVolumePercentage", 60);
    SoundObject* sound = AddSound(true);
    ASSERT_NE(nullptr, app.m_pMusicPlayer);
    InputEvent event;
    event.kind = InputEventKind::SoundSwitch;
    event.soundsOff = true;
    // The message is expected to return false even though it takes effect.
    EXPECT_FALSE(app.OnUserMessage(nullptr, event));
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(*sound));
    EXPECT_EQ(0, app.m_pMusicPlayer->GetTargetVolume());
    event.soundsOff = false;
    EXPECT_FALSE(app.OnUserMessage(nullptr, event));
    EXPECT_EQ(VolumeToDirectSound(80), BufferVolume(*sound));
    EXPECT_EQ(60, app.m_pMusicPlayer->GetTargetVolume());
}

TEST_F(ScreensaverSoundTest, ReleaseStopsAndDeletesEverySound)
{
    SoundObject* sound = AddSound(false);
    AddSound(true);
    ASSERT_EQ(DS_OK, sound->PlayBuffer(true));
    app.ReleaseSounds();
    // The vector keeps its two slots and only the pointers in them become null, while the static
    // sound list has to end up empty.
    ASSERT_EQ(2u, app.m_SceneSounds.size());
    EXPECT_EQ(nullptr, app.m_SceneSounds[0]);
    EXPECT_EQ(nullptr, app.m_SceneSounds[1]);
    EXPECT_EQ(nullptr, app.m_pMusicPlayer);
    EXPECT_TRUE(SoundObject::GetSoundList().empty());
}
