// WalkSurfaceFile: the walk-surface cache as it lies on disk (little-endian, no padding): a
// 52-byte header with the surface object's hash and the grid's extent and counts, then one
// 20-byte record per node. The product only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct WalkSurfaceFile
{
    static const size_t kHeaderSize = 52;
    static const size_t kRecordSize = 20;
    static const uint32_t kFormat = 0;
    static const uint32_t kVersion = 1;

    struct Header
    {
        uint32_t format = 0;
        uint32_t version = 0;
        uint32_t hashX = 0;
        uint32_t hashY = 0;
        uint32_t hashZ = 0;
        float sizeX = 0.0f;
        float sizeY = 0.0f;
        float cellSizeX = 0.0f;
        float cellSizeY = 0.0f;
        float originX = 0.0f;
        float originY = 0.0f;
        int32_t countX = 0;
        int32_t countY = 0;
    };

    struct Record
    {
        int32_t row = 0;
        int32_t column = 0;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    // False when the data is shorter than a header.
    static bool ReadHeader(const std::vector<uint8_t>& data, Header* header);
    // The records that lie wholly inside the data.
    static size_t RecordCount(const std::vector<uint8_t>& data);
    // The record of that index; it must be below RecordCount.
    static Record ReadRecord(const std::vector<uint8_t>& data, size_t index);
};
