// WalkSurfaceFile: reading the walk-surface cache's header and node records.
#include "Scripting/WalkSurfaceFile.h"

#include <cstring>

namespace
{
// Four little-endian bytes as the type they hold; the targets are little-endian too.
template <typename T> T ReadWord(const std::vector<uint8_t>& data, size_t offset)
{
    // The assert stops a type of another size from reading past its field or leaving part of it
    // behind.
    static_assert(sizeof(T) == 4, "the file's fields are 32-bit words");
    T value;
    // Copying the bytes works at any offset, whereas a cast pointer would need an aligned address.
    // The offset is not checked here, so callers make sure four bytes follow it.
    std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}
} // namespace

// Only the length is tested. Format, version, hashes and counts are handed over as stored for the
// caller to judge, and on false the header keeps its old values.
bool WalkSurfaceFile::ReadHeader(const std::vector<uint8_t>& data, Header* header)
{
    if (data.size() < kHeaderSize)
        return false;
    header->format = ReadWord<uint32_t>(data, 0);
    header->version = ReadWord<uint32_t>(data, 4);
    header->hashX = ReadWord<uint32_t>(data, 8);
    header->hashY = ReadWord<uint32_t>(data, 12);
    header->hashZ = ReadWord<uint32_t>(data, 16);
    header->sizeX = ReadWord<float>(data, 20);
    header->sizeY = ReadWord<float>(data, 24);
    header->cellSizeX = ReadWord<float>(data, 28);
    header->cellSizeY = ReadWord<float>(data, 32);
    header->originX = ReadWord<float>(data, 36);
    header->originY = ReadWord<float>(data, 40);
    header->countX = ReadWord<int32_t>(data, 44);
    header->countY = ReadWord<int32_t>(data, 48);
    return true;
}

size_t WalkSurfaceFile::RecordCount(const std::vector<uint8_t>& data)
{
    // The size test comes first because the unsigned subtraction would wrap on short data. The
    // division drops a cut-off last record: 102 bytes leave 50 after the header, giving 2 records.
    return data.size() < kHeaderSize ? 0 : (data.size() - kHeaderSize) / kRecordSize;
}

WalkSurfaceFile::Record WalkSurfaceFile::ReadRecord(const std::vector<uint8_t>& data, size_t index)
{
    // Record 2 starts at 52 + 2 * 20 = 92. Its row and column are not compared with the header's
    // counts.
    const size_t at = kHeaderSize + index * kRecordSize;
    Record record;
    record.row = ReadWord<int32_t>(data, at);
    record.column = ReadWord<int32_t>(data, at + 4);
    record.x = ReadWord<float>(data, at + 8);
    record.y = ReadWord<float>(data, at + 12);
    record.z = ReadWord<float>(data, at + 16);
    return record;
}
