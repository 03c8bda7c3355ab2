// CScreensaverApp: the screensaver application between the Direct3D application and the city
// scene -- the product's identity, the main scene and the hooks the city scene fills in.
#pragma once

#include "D3DApplication/d3dapp.h"

class Scene;

class CScreensaverApp : public CD3DApplication
{
public:
    explicit CScreensaverApp(std::string commandLine);
    ~CScreensaverApp() override;

    HRESULT InitDeviceObjects() override;
    HRESULT ResetDevice() override;
    HRESULT Render() override;
    HRESULT DeleteDeviceObjects() override;

    HRESULT Create(HINSTANCE hInstance) override;
    std::string GetProductName() override { return m_strName; }
    std::string GetProductId() override { return m_strId; }
    std::string GetVersion() override { return m_strVersion; }

    // Hooks of the city scene.
    virtual void ResumeLoopingSounds() {}
    virtual bool OnKeyDown(WPARAM) { return false; }
    virtual bool OnMouseMove(int, int) { return false; }
    virtual void InitScene() {}
    virtual void InitSounds() {}
    virtual void ReadSettings() {}
    virtual void SetDefaultSettings() {}
    virtual void ReleaseScene() {}
    virtual void UpdateSoundPositions() {}
    virtual void RenderScene() {}

protected:
    void CreateSplash();

    void OpenLogFile();
    void WriteLogHeader();

    std::string m_strName = "Simple";
    std::string m_strTitle = m_strName + " 3D Screensaver";
    std::string m_strWallpaperTitle;
    std::string m_strId = "simple";
    std::string m_strVersion;

    Scene* m_pMainScene = nullptr;
    D3DCOLOR m_ClearColor = 0xFF000000;
    bool m_bFrameDrawn = false;
};
