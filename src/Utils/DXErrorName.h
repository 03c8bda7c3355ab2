// The symbolic names of Direct3D 9, D3DX 9, DirectSound and common COM results, from a table of
// our own so that log lines read the same under Wine and Windows.
#pragma once

#include <windows.h>

// The name of the result ("D3DERR_INVALIDCALL"); "Unknown" for a code outside the table.
// Codes shared by several APIs get the COM name (E_FAIL rather than DSERR_GENERIC, S_OK rather
// than D3D_OK or DS_OK).
const char* DXErrorName(HRESULT hr);
