// Walk-surface cache files written by the tests: a header and node records laid out as the
// reader expects them, to be handed to it through a storage.
#pragma once

#include "Scripting/WalkSurfaceFile.h"

#include <cstring>
#include <string>
#include <vector>

inline std::string CacheFileBytes(const WalkSurfaceFile::Header& header,
                                  const std::vector<WalkSurfaceFile::Record>& records)
{
    std::string bytes;
    auto put = [&bytes](const void* word) { bytes.append(static_cast<const char*>(word), 4); };
    put(&header.format);
    put(&header.version);
    put(&header.hashX);
    put(&header.hashY);
    put(&header.hashZ);
    put(&header.sizeX);
    put(&header.sizeY);
    put(&header.cellSizeX);
    put(&header.cellSizeY);
    put(&header.originX);
    put(&header.originY);
    put(&header.countX);
    put(&header.countY);
    for (const WalkSurfaceFile::Record& record : records)
    {
        put(&record.row);
        put(&record.column);
        put(&record.x);
        put(&record.y);
        put(&record.z);
    }
    return bytes;
}

// A good header: a grid of countX x countY cells of 2 x 1 units from (10, 20), for the given
// hash.
inline WalkSurfaceFile::Header CacheHeader(int countX, int countY, uint32_t hashX = 1,
                                           uint32_t hashY = 2, uint32_t hashZ = 3)
{
    WalkSurfaceFile::Header header;
    header.format = WalkSurfaceFile::kFormat;
    header.version = WalkSurfaceFile::kVersion;
    header.hashX = hashX;
    header.hashY = hashY;
    header.hashZ = hashZ;
    header.sizeX = 2.0f * float(countX);
    header.sizeY = 1.0f * float(countY);
    header.cellSizeX = 99.0f; // recomputed by the reader
    header.cellSizeY = 99.0f;
    header.originX = 10.0f;
    header.originY = 20.0f;
    header.countX = countX;
    header.countY = countY;
    return header;
}
