// CD3DApplication::ShowErrorMessage and the table of application error texts behind it.
#include "D3DApplication/ErrorMessages.h"

#include "D3DApplication/ProductAddresses.h"
#include "D3DApplication/d3dapp.h"
#include "Utils/UIPrompt.h"

#include <d3d9.h>

// Turns a failure code into text for the user, shows it and starts the application's shutdown.
// GetApplicationErrorText picks the message and says whether it goes through Translate;
// ShowErrorMessage adds a blank line and this closing sentence, which is translated in either
// case. After the prompt the window, if there is one, is asked to close, and the caller gets its
// own code back.
const char kErrorClosingSentence[] = "This screensaver will now exit.";

// The cases match exact codes, so a code without a case, a success code included, ends in the
// generic text. The flag in each result decides whether ShowErrorMessage passes the text to
// Translate or shows it as written.
ApplicationErrorText GetApplicationErrorText(HRESULT hr)
{
    switch (hr)
    {
    case E_OUTOFMEMORY:
        return {"Not enough memory.", true};
    case D3DAPPERR_NODIRECT3D:
        return {"Could not initialize Direct3D. You may\nwant to check that the latest version "
                "of\nDirectX is correctly installed on your\nsystem",
                false};
    case D3DAPPERR_NOCOMPATIBLEDEVICES:
        // Starting from a std::string makes the + join the texts; two plain character arrays
        // cannot be added. Translate later receives the sentence with the address already in it.
        return {std::string("Could not find any compatible Direct3D devices.\nPlease refer to ") +
                    kHelpPageAddress,
                true};
    case D3DAPPERR_NOWINDOWABLEDEVICES:
        return {"This sample cannot run in a desktop\nwindow with the current display "
                "settings.\nPlease change your desktop settings to a\n16- or 32-bit display mode "
                "and re-run this\nsample.",
                false};
    case D3DAPPERR_NOHARDWAREDEVICE:
        return {std::string("No hardware-accelerated Direct3D devices were found.\nPlease refer "
                            "to ") +
                    kHelpPageAddress,
                true};
    case D3DAPPERR_HALNOTCOMPATIBLE:
        return {"This program requires functionality that is\nnot available on your Direct3D "
                "hardware\naccelerator.",
                false};
    case D3DAPPERR_NOWINDOWEDHAL:
        return {"Your Direct3D hardware accelerator cannot\nrender into a window.\n", false};
    case D3DAPPERR_NODESKTOPHAL:
        return {"Your Direct3D hardware accelerator cannot\nrender into a window with the "
                "current\ndesktop display settings.\n",
                false};
    case D3DAPPERR_NOHALTHISMODE:
        return {"This sample requires functionality that is\nnot available on your Direct3D "
                "hardware\naccelerator with the current desktop display\nsettings.\n",
                false};
    case D3DAPPERR_NONZEROREFCOUNT:
        return {"A D3D object has a non-zero reference\ncount (meaning things were not "
                "properly\ncleaned up).",
                false};
    case D3DAPPERR_MEDIANOTFOUND:
        return {"Could not load required media.", false};
    case D3DAPPERR_RESETFAILED:
        return {"Could not reset the Direct3D device.", false};
    case D3DAPPERR_NOWALLPAPERWINDOW:
        return {std::string("Could not initialize wallpaper mode. Please write us at ") +
                    kSupportMailAddress,
                true};
    case D3DERR_OUTOFVIDEOMEMORY:
        return {"Not enough video memory for selected mode.", true};
    default:
        return {"Generic application error. Enable\ndebug output for detailed information.", false};
    }
}

// Returns hr unchanged, so a caller can report a failure and pass it on in one statement. For
// E_OUTOFMEMORY the prompt holds the translated "Not enough memory.", an empty line and the
// translated closing sentence.
HRESULT CD3DApplication::ShowErrorMessage(HRESULT hr)
{
    const ApplicationErrorText error = GetApplicationErrorText(hr);
    const std::string body = error.translated ? Translate(error.text) : error.text;
    const std::string text = body + "\n\n" + Translate(kErrorClosingSentence);
    ShowPrompt(nullptr, text, m_strWindowTitle, MB_ICONERROR, IDOK);
    // An error can be reported while there is no window; then there is nothing to close and only
    // the returned code tells the caller.
    if (m_hWnd)
        RequestClose(m_hWnd);
    return hr;
}
