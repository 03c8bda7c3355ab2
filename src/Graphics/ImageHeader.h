// ImageHeader: the picture size an image file states in its header, read before the file goes
// to the image library, which makes room for every stated pixel before it decodes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageHeader
{
    // No Direct3D 9 device takes a texture side above this, and no picture of this renderer
    // comes near the pixel count: a header beyond either is damaged.
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t(8192) * 8192;

    const char* format = "";
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;     // the slices of a DDS volume, the faces of a DDS cube
    uint32_t mipLevels = 1; // as a DDS states its chain

    // The header of a DDS, PNG, JPEG, BMP or TGA file; false for other data and for a header
    // that the data cuts short (the image library then judges the file itself).
    static bool Read(const void* bytes, size_t length, ImageHeader& header);
    // Why the file's stated size cannot be loaded, or empty when it can (or is not known).
    static std::string SizeFault(const void* bytes, size_t length);
};
