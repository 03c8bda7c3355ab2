// CScreensaverApp: the device objects of the screensaver application, the device reset, and
// the frame around the city scene's drawing.
#include "D3DApplication/ScreensaverAppInclude.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

CScreensaverApp::CScreensaverApp(std::string commandLine) : CD3DApplication(std::move(commandLine))
{
}

CScreensaverApp::~CScreensaverApp() { delete m_pSplash; }

void CScreensaverApp::OpenLogFile()
{
    std::string disabled;
    RegReadString(HKEY_LOCAL_MACHINE, "Software\\Vantorelle", "DisableLogging", disabled, true);
    if (disabled == "1")
        return;
    std::string directory;
    RegReadString(HKEY_LOCAL_MACHINE, "Software\\Vantorelle", "LogsRootDir", directory, true);
    if (directory.empty())
    {
        char system[2048] = {};
        GetSystemWow64DirectoryA(system, sizeof(system));
        directory = system;
    }
    if (directory.back() != '\\')
        directory += '\\';
    g_Log.Open((directory + m_strName + ".log").c_str());
}

void CScreensaverApp::WriteLogHeader()
{
    const std::string& title = m_bWallpaperMode ? m_strWallpaperTitle : m_strTitle;
    g_Log.Print("%s %s (%s %s)\n", title.c_str(), m_strVersion.c_str(), __DATE__, __TIME__);
    g_Log.Print("Architecture: x64\n");
    g_Log.Print("Build Hash: %s\n", GetBuildHash().c_str());
}

HRESULT CScreensaverApp::Create(HINSTANCE hInstance)
{
    m_strWindowTitle = m_bWallpaperMode ? m_strWallpaperTitle : m_strTitle;
    OpenLogFile();
    WriteLogHeader();
    HRESULT hr = CD3DApplication::Create(hInstance);
    return FAILED(hr) ? hr : S_OK;
}

void CScreensaverApp::CreateSplash()
{
    m_pSplash = new CRenderToTexture();
    if (FAILED(m_pSplash->Create(m_pd3dDevice, false, m_d3dsdBackBuffer.Width,
                                 m_d3dsdBackBuffer.Height, D3DFMT_UNKNOWN)))
    {
        delete m_pSplash;
        m_pSplash = nullptr;
        return;
    }
    // The last picture of the loading screen goes here; the first frames fade it out.
    if (FAILED(m_pSplash->BeginRender(true)))
        return;
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, m_ClearColor, 1.0f, 0);
    m_pSplash->EndRender();
}

HRESULT CScreensaverApp::InitDeviceObjects()
{
    CreateSplash();
    InitScene();
    m_fFadeLevel = 0;
    return S_OK;
}

HRESULT CScreensaverApp::ResetDevice()
{
    if (!DeviceStateCache::Instance()->Reset(&m_d3dpp))
        return E_FAIL;
    m_pTimer->Resume();
    return S_OK;
}

HRESULT CScreensaverApp::Render()
{
    if (FAILED(m_pd3dDevice->BeginScene()))
        return S_OK;
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (m_dwMinStencilBits > 0)
        flags |= D3DCLEAR_STENCIL;
    m_pd3dDevice->Clear(0, nullptr, flags, m_ClearColor, 1.0f, 0);
    // Alpha is not written for the rest of the frame.
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    m_bFrameDrawn = true;
    RenderScene();
    m_pd3dDevice->EndScene();
    return S_OK;
}

HRESULT CScreensaverApp::DeleteDeviceObjects()
{
    ReleaseScene();
    delete m_pSplash;
    m_pSplash = nullptr;
    return S_OK;
}
