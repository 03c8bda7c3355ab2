// The one place the renderer asks whether desktop composition is on and switches it. dwmapi is
// loaded on the first call, so a system without it reads as composition off; the switch is
// imported by its ordinal, 102, which is all some systems export it by. Tests put a stand-in in.
#pragma once

#include <windows.h>

namespace DesktopComposition
{
// DWM_EC_DISABLECOMPOSITION and DWM_EC_ENABLECOMPOSITION.
const UINT kDisable = 0;
const UINT kEnable = 1;

class Api
{
public:
    virtual ~Api() = default;
    virtual HRESULT IsCompositionEnabled(BOOL* enabled) = 0;
    virtual HRESULT EnableComposition(UINT action) = 0;
};

// dwmapi's answer; a failure when the library or the function is missing.
HRESULT IsCompositionEnabled(BOOL* enabled);
// True only when the query succeeds and reports composition on.
bool IsOn();
HRESULT EnableComposition(UINT action);

// Replaces dwmapi for this process; null puts dwmapi back. The caller keeps the object.
void SetApi(Api* api);
} // namespace DesktopComposition
