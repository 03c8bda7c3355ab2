// A screensaver application on the test program's windowed device, for the tests of the device
// objects, the loading screen, the timed messages and the frame overlay; and their fixture, which
// starts device and state cache from the defaults, runs every clock on the fixed-step debug clock
// and starts the overlays' process-wide state anew for each test.
#pragma once

#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplicationTestAccess.h"
#include "D3DApplication/ScreensaverOverlayState.h"
#include "D3DApplication/TimedMessageList.h"
#include "Graphics/CachedText.h"
#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Font.h"
#include "Graphics/RenderToTexture.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class OverlayTestApp : public CScreensaverApp
{
public:
    OverlayTestApp() : CScreensaverApp("")
    {
        const TestDevice& test = TestDevice::Get();
        D3DApplicationTestAccess::AttachDevice(*this, test.Device(), test.Window(),
                                               test.PresentParameters());
        m_bFpsKeyLocked = false;
        SetDefaultSettings();
    }

    ~OverlayTestApp() override
    {
        m_Splash.DeleteTarget();
        if (Map::s_pTextureSizeModifier == this)
            Map::s_pTextureSizeModifier = nullptr;
        // The device is the test program's.
        D3DApplicationTestAccess::UseDevice(*this, nullptr);
    }

    void InitScene() override
    {
        if (sceneLoader)
            sceneLoader();
    }
    void ReleaseScene() override {}
    void RenderScene() override { ++scenesRendered; }
    // Called once for every loading picture, with its texts queued.
    void DrawLoadingExtras() override
    {
        std::vector<std::string> texts;
        for (const CachedText::TextItem& item : m_pText->GetItems())
            texts.push_back(item.text);
        loadingPictures.push_back(texts);
    }

    // The overlay font and text batch, as the device set-up makes them.
    void MakeText()
    {
        ChooseFont();
        m_pText.reset(new CachedText(*m_pFont));
    }

    // The splash target, as the device set-up makes it.
    void CreateSplashTarget()
    {
        m_Splash.CreateTarget(GetDevice(), GetBackBufferDesc().Width, GetBackBufferDesc().Height);
    }

    // A back buffer 1024 pixels wide with the overlay's text at its layout size: one unit is one
    // pixel.
    void UseLayoutSizedScreen()
    {
        D3DApplicationTestAccess::BackBuffer(*this).Width = 1024;
        D3DApplicationTestAccess::SetScreenTextScale(*this, 1.0f, 1.0f);
    }

    void AddTestHotKey(int key, const std::string& name, const std::string& description)
    {
        AddHotKey(
            key, 0, WM_KEYDOWN, name, description, [](void*) { return false; },
            reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    }

    // The percentage text of the last loading picture, or "" when none was drawn.
    std::string LastLoadingText() const
    {
        return loadingPictures.empty() || loadingPictures.back().empty()
                   ? std::string()
                   : loadingPictures.back().front();
    }

    using CScreensaverApp::ApplyCustomFrameRateLimit;
    using CScreensaverApp::DrawFrameCounter;
    using CScreensaverApp::DrawTuningOverlay;
    using CScreensaverApp::m_bFirstFrame;
    using CScreensaverApp::m_bFpsKeyLocked;
    using CScreensaverApp::m_bFrameDrawn;
    using CScreensaverApp::m_bWallpaperMode;
    using CScreensaverApp::m_ClearColor;
    using CScreensaverApp::m_Display;
    using CScreensaverApp::m_dwStatFrames;
    using CScreensaverApp::m_fFirstFrameTime;
    using CScreensaverApp::m_fFontScale;
    using CScreensaverApp::m_fGamma;
    using CScreensaverApp::m_fMaxFPS;
    using CScreensaverApp::m_fMinFPS;
    using CScreensaverApp::m_fMonitorAspectRatio;
    using CScreensaverApp::m_HotKeys;
    using CScreensaverApp::m_nHighQualityTextures;
    using CScreensaverApp::m_nLoadingCount;
    using CScreensaverApp::m_nLoadingTotal;
    using CScreensaverApp::m_nShowFPS;
    using CScreensaverApp::m_pFont;
    using CScreensaverApp::m_pText;
    using CScreensaverApp::m_Splash;
    using CScreensaverApp::m_Viewport;

    std::function<void()> sceneLoader;
    int scenesRendered = 0;
    std::vector<std::vector<std::string>> loadingPictures;
};

class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IDirect3DDevice9* device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        // Device and state cache both start from the Direct3D defaults, as after start-up.
        DeviceStateCache* cache = DeviceStateCache::Instance();
        cache->SetDefaultStates(device);
        D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
        ASSERT_EQ(D3D_OK, DeviceObjectRegistry::Instance()->ResetDevice(device, &pp));
        g_TimeMode = 1;
        SetTime(0);
        ResetOverlayState();
        app.reset(new OverlayTestApp());
        m_nLogMark = g_Log.GetText().size();
    }

    void TearDown() override
    {
        app.reset();
        ResetOverlayState();
        g_TimeMode = 0;
    }

    static void SetTime(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    static void ResetOverlayState()
    {
        LoadingScreenState::Instance().Reset();
        HotKeyHelpState::Instance().Reset();
        FrameOverlayState::Instance().Reset();
        TimedMessageList::Instance().Reset();
    }

    // What was logged since the test began.
    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }

    std::unique_ptr<OverlayTestApp> app;

private:
    size_t m_nLogMark = 0;
};
