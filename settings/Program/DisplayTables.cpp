// Depth-stencil choice, mode order, monitor names and the video-memory query.
#include "settings/Program/DisplayTables.h"

bool ChooseDepthStencilFormat(IDirect3D9*, UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT*)
{
    // TODO(sysinfo)
    return false;
}

int CompareDisplayModes(const void*, const void*)
{
    // TODO(sysinfo)
    return 0;
}

std::string ExtractHardwareId(const std::string&)
{
    // TODO(sysinfo)
    return std::string();
}

std::string QueryMonitorNames(const DISPLAY_DEVICEA&)
{
    // TODO(sysinfo)
    return std::string();
}

UINT GetVideoMemory()
{
    // TODO(sysinfo)
    return 0;
}
