// The walk-surface cache: a damaged file read through the storages for the hash its own header
// carries, so that damage past the hash is reached too; a grid it gives is linked and asked
// every query at places on, around and far off it.
#include "FuzzReaderFiles.h"

#include "Scripting/WalkSurface.h"
#include "Scripting/WalkSurfaceFile.h"

#include <cstdlib>

namespace
{
void AskEverything(WalkSurface& surface, const D3DXVECTOR3& position)
{
    D3DXVECTOR3 point = position;
    surface.GetNodeAt(position.x, position.y);
    surface.GetNearestNode(position);
    surface.GetSurfacePoint(&point, position.x, position.y);
    surface.ProjectOnSurface(&point, position.x, position.y);
    surface.IsOnSurface(position);
    surface.GetRandomNode();
    surface.GetRandomNodeInRing(position, 0.0f, 3.0f * (surface.m_CellSizeX + 1.0f));
    surface.FindOrCreateCollection("Fuzz")->AddNodes(position, surface.m_CellSizeX);
    surface.GetRandomCollectionPosition("Fuzz");
}

void ReadCache(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    Fuzz::WriteScratchFile(context, "Unit_walk_01.bin", input);
    Fuzz::ScratchStorage storage(Fuzz::ScratchPath(context, ""));
    WalkSurfaceFile::Header header;
    WalkSurfaceFile::ReadHeader(input, &header);
    WalkSurface surface;
    if (!surface.Load("Unit_walk_01.bin", header.hashX, header.hashY, header.hashZ))
        return;
    surface.Finish(nullptr);
    const float x0 = surface.m_OriginX;
    const float y0 = surface.m_OriginY;
    const D3DXVECTOR3 places[] = {
        {x0, y0, 0.0f},
        {x0 + 0.5f * surface.m_SizeX, y0 + 0.5f * surface.m_SizeY, 0.0f},
        {x0 + surface.m_SizeX, y0 + surface.m_SizeY, 1.0f},
        {x0 - 3.0f * surface.m_CellSizeX, y0 + 1.0f, 0.0f},
        {x0 + 1e30f, y0 - 1e30f, 0.0f},
    };
    for (const D3DXVECTOR3& place : places)
        AskEverything(surface, place);
}

const bool registered = Fuzz::RegisterTarget(
    {"walk-caches", {"tests/Fuzz/seeds/walk"}, "*.bin", Fuzz::InputKind::Binary, ReadCache});
} // namespace
