// Reading the stated size of DDS, PNG, JPEG, BMP and TGA files from their headers.
#include "Graphics/ImageHeader.h"

#include "Utils/Utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
uint32_t Little16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

uint32_t Little32(const uint8_t* at)
{
    return Little16(at) | Little16(at + 2) << 16;
}

uint32_t Big16(const uint8_t* at)
{
    return uint32_t(at[0]) << 8 | uint32_t(at[1]);
}

uint32_t Big32(const uint8_t* at)
{
    return Big16(at) << 16 | Big16(at + 2);
}

bool ReadDds(const uint8_t* bytes, size_t length, ImageHeader& header)
{
    if (length < 128)
        return false;
    const uint32_t kCubeFlag = 0x200, kVolumeFlag = 0x200000;
    header.format = "DDS";
    header.height = Little32(bytes + 12);
    header.width = Little32(bytes + 16);
    // The image library takes the mip count and the depth from their fields whatever the
    // header's flags say, so a damaged flag word must not hide them here.
    const uint32_t caps2 = Little32(bytes + 112);
    header.mipLevels = std::max(Little32(bytes + 28), 1u);
    if (caps2 & kVolumeFlag)
        header.depth = Little32(bytes + 24);
    else if (caps2 & kCubeFlag)
        header.depth = 6;
    return true;
}

bool ReadPng(const uint8_t* bytes, size_t length, ImageHeader& header)
{
    if (length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    header.format = "PNG";
    header.width = Big32(bytes + 16);
    header.height = Big32(bytes + 20);
    return true;
}

// The first start-of-frame segment; the markers before it are passed by their lengths.
bool ReadJpeg(const uint8_t* bytes, size_t length, ImageHeader& header)
{
    size_t at = 2;
    while (at + 4 <= length)
    {
        if (bytes[at] != 0xFF)
            return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (at + 9 > length)
                return false;
            header.format = "JPEG";
            header.height = Big16(bytes + at + 5);
            header.width = Big16(bytes + at + 7);
            return true;
        }
        at += 2 + Big16(bytes + at + 2);
    }
    return false;
}

bool ReadBmp(const uint8_t* bytes, size_t length, ImageHeader& header)
{
    if (length < 26)
        return false;
    header.format = "BMP";
    const int32_t width = static_cast<int32_t>(Little32(bytes + 18));
    const int32_t height = static_cast<int32_t>(Little32(bytes + 22));
    // A negative height is a picture stored top row first.
    header.width = static_cast<uint32_t>(std::llabs(width));
    header.height = static_cast<uint32_t>(std::llabs(height));
    return true;
}

// TGA has no magic: a header whose map and image types are ones the format defines.
bool ReadTga(const uint8_t* bytes, size_t length, ImageHeader& header)
{
    if (length < 18 || bytes[1] > 1)
        return false;
    const uint8_t type = bytes[2];
    if (!(type >= 1 && type <= 3) && !(type >= 9 && type <= 11))
        return false;
    header.format = "TGA";
    header.width = Little16(bytes + 12);
    header.height = Little16(bytes + 14);
    return true;
}
// The levels of a full chain down to 1 x 1 (x 1).
uint32_t FullChainLevels(const ImageHeader& header)
{
    uint32_t largest = std::max({header.width, header.height, header.depth, 1u});
    uint32_t levels = 1;
    for (; largest > 1; largest >>= 1)
        ++levels;
    return levels;
}
} // namespace

bool ImageHeader::Read(const void* data, size_t length, ImageHeader& header)
{
    header = ImageHeader();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes)
        return false;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
        return ReadDds(bytes, length, header);
    if (length >= 8 && std::memcmp(bytes, kPng, 8) == 0)
        return ReadPng(bytes, length, header);
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ReadJpeg(bytes, length, header);
    if (length >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return ReadBmp(bytes, length, header);
    return ReadTga(bytes, length, header);
}

std::string ImageHeader::SizeFault(const void* bytes, size_t length)
{
    ImageHeader header;
    if (!Read(bytes, length, header))
        return std::string();
    // The image library walks every stated level before it looks at the data.
    if (header.mipLevels > FullChainLevels(header))
        return FormatString("the %s header states %u mip levels for %u x %u pixels, at most %u "
                            "can be",
                            header.format, header.mipLevels, header.width, header.height,
                            FullChainLevels(header));
    const uint64_t pixels = uint64_t(header.width) * header.height * header.depth;
    if (header.width <= kMaxSide && header.height <= kMaxSide && header.depth <= kMaxSide &&
        pixels <= kMaxPixels)
        return std::string();
    if (header.depth > 1)
        return FormatString(
            "the %s header states %u x %u x %u pixels, more than a texture can hold", header.format,
            header.width, header.height, header.depth);
    return FormatString("the %s header states %u x %u pixels, more than a texture can hold",
                        header.format, header.width, header.height);
}
