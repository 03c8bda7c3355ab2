// The texture loader's size hook: a process-wide object that may shrink every texture before it
// is created (the application halves them on machines that ask for low-quality textures).
#pragma once

#include <string>
#include <windows.h>

class Map
{
public:
    class CTextureSizeModifier
    {
    public:
        virtual ~CTextureSizeModifier() = default;
        virtual void ModifySize(const std::string& name, UINT& width, UINT& height) = 0;
    };

    static CTextureSizeModifier* s_pTextureSizeModifier;

    // Mip levels each kind of map asks for when it loads a texture (0: a full chain).
    enum MipKind
    {
        MIP_DIFFUSE,
        MIP_DIFFUSE_ALPHA,
        MIP_ALPHA,
        MIP_LIGHT,
        MIP_KIND_COUNT
    };
    static int s_MipLevels[MIP_KIND_COUNT];
    static void SetAllMipLevels(int levels);
};
