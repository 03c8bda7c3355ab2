// The Direct3D 9 names of surface formats, as the display-mode report and the render targets
// write them.
#pragma once

#include <d3d9.h>

// "D3DFMT_X8R8G8B8", "D3DFMT_DXT1", ...; "UNKNOWN FORMAT" for a value that is no format of
// Direct3D 9 up to D3DFMT_A32B32G32R32F nor one of its four-character codes.
const char* FormatName(D3DFORMAT format);
