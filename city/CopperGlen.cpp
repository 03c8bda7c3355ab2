// CopperGlen: construction of the product's application and the city scene's frame.
#include "city/CopperGlen.h"

#include "Utils/Log.h"

#include <cmath>

CopperGlen::CopperGlen(std::string commandLine) : CScreensaverApp(std::move(commandLine))
{
    m_strName = "Copper Glen";
    m_strTitle = m_strName + " 3D Screensaver";
    m_strWallpaperTitle = m_strName + " 3D Animated Wallpaper";
    m_strId = "copperglen";
    m_strVersion = "1.3";
    m_dwMinDepthBits = 24;
    m_dwMinStencilBits = 8;
}

CopperGlen::~CopperGlen() = default;

void CopperGlen::InitScene()
{
    g_Log.Print("Loading scene...\n");
    g_Log.Print("InitScene() finished.\n");
}

void CopperGlen::ReleaseScene() {}

HRESULT CopperGlen::FrameMove()
{
    // The picture rises from black over the first three seconds of the scene clock.
    const double t = m_pTimer->GetTime();
    m_fFadeLevel = t < 3 ? static_cast<float>(sin(t / 3 * 1.5707963267948966)) : 1.0f;
    return S_OK;
}
