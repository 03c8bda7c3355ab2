// Desktop composition through dwmapi, loaded at run time, or through a test's stand-in.
#include "D3DApplication/DesktopComposition.h"

namespace DesktopComposition
{
namespace
{
// Routes the composition query and switch through a replaceable Api pointer, which starts at an
// object that loads dwmapi and looks up its two functions when first asked. The free functions
// forward to whichever object SetApi chose last, so callers need no setup. IsOn goes through the
// same query, and so follows a replacement too.
typedef HRESULT(WINAPI* IsEnabledFunction)(BOOL*);
typedef HRESULT(WINAPI* EnableFunction)(UINT);

class DwmApi : public Api
{
public:
    HRESULT IsCompositionEnabled(BOOL* enabled) override
    {
        Load();
        if (!m_IsEnabled)
            return E_NOTIMPL;
        return m_IsEnabled(enabled);
    }
    HRESULT EnableComposition(UINT action) override
    {
        Load();
        if (!m_Enable)
            return E_NOTIMPL;
        return m_Enable(action);
    }

private:
    // The library stays loaded for the rest of the process.
    void Load()
    {
        if (m_bLoaded)
            return;
        // Set before the load is tried, so a missing library is not searched for on each call; the
        // pointers stay null and the methods return E_NOTIMPL.
        m_bLoaded = true;
        HMODULE module = LoadLibraryA("dwmapi.dll");
        if (!module)
            return;
        m_IsEnabled = reinterpret_cast<IsEnabledFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "DwmIsCompositionEnabled")));
        m_Enable = reinterpret_cast<EnableFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(102))));
    }

    bool m_bLoaded = false;
    IsEnabledFunction m_IsEnabled = nullptr;
    EnableFunction m_Enable = nullptr;
};

DwmApi g_Dwm;
Api* g_pApi = &g_Dwm;
} // namespace

// The result is cleared first because DwmApi can return E_NOTIMPL without writing it.
HRESULT IsCompositionEnabled(BOOL* enabled)
{
    *enabled = FALSE;
    return g_pApi->IsCompositionEnabled(enabled);
}

bool IsOn()
{
    BOOL enabled = FALSE;
    return SUCCEEDED(IsCompositionEnabled(&enabled)) && enabled;
}

HRESULT EnableComposition(UINT action)
{
    return g_pApi->EnableComposition(action);
}

void SetApi(Api* api)
{
    g_pApi = api ? api : &g_Dwm;
}
} // namespace DesktopComposition
