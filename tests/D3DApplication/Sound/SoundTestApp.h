// A screensaver application without a device, for the sound set-up: the tests give it settings,
// a main scene of their own and a window for the sound device.
#pragma once

#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/D3DApplicationTestAccess.h"
#include "ToneFiles.h"

class SoundTestApp : public CScreensaverApp
{
public:
    SoundTestApp() : CScreensaverApp("")
    {
        D3DApplicationTestAccess::SetWindow(*this, ToneFiles::SoundWindow());
        SetDefaultSettings();
    }
    ~SoundTestApp() override
    {
        ReleaseSounds();
        delete m_pMainScene;
    }

    void InitScene() override {}
    void ReleaseScene() override {}
    void RenderScene() override {}
    void OnSoundLoadingStep() override { ++loadingSteps; }

    using CScreensaverApp::m_bMusicReady;
    using CScreensaverApp::m_bSoundsReady;
    using CScreensaverApp::m_bWallpaperMode;
    using CScreensaverApp::m_pMainScene;
    using CScreensaverApp::m_pMusicPlayer;
    using CScreensaverApp::m_SceneSounds;

    int loadingSteps = 0;
};
