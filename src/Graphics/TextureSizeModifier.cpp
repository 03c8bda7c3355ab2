// The texture loader's process-wide hooks: the size modifier and the mip levels of each kind.
#include "Graphics/TextureSizeModifier.h"

Map::CTextureSizeModifier* Map::s_pTextureSizeModifier = nullptr;
int Map::s_MipLevels[Map::MIP_KIND_COUNT] = {1, 1, 1, 1};

void Map::SetAllMipLevels(int levels)
{
    for (int& l : s_MipLevels)
        l = levels;
}
