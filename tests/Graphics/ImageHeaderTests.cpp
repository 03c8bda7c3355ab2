// The stated picture sizes of image headers and the sizes that are refused before decoding.
#include "Graphics/ImageHeader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{
// The braced list keeps zero bytes as characters, where a C string would end at the first one.
// 0x200 becomes 00 02 00 00.
std::string Little32(uint32_t value)
{
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// Writes the low bytes of the value, highest first, and drops the rest: Big(1024, 2) is 04 00.
std::string Big(uint32_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += char(value >> (8 * i));
    return text;
}

std::string Dds(uint32_t width, uint32_t height, uint32_t flags, uint32_t depth, uint32_t caps2,
                uint32_t mips = 0)
{
    // Height comes before width. These eight fields fill 32 bytes, the padding runs to offset 112
    // where caps2 belongs, and the last 12 zeros complete the 128 bytes of magic and header.
    std::string header = "DDS " + Little32(124) + Little32(flags) + Little32(height) +
                         Little32(width) + Little32(0) + Little32(depth) + Little32(mips);
    header.resize(112, '\0');
    return header + Little32(caps2) + std::string(12, '\0');
}

std::string Png(uint32_t width, uint32_t height)
{
    // The signature is given its length explicitly, and the result ends right after the height: 8
    // + 4 + 4 + 4 + 4 = 24 bytes, with nothing to spare.
    return std::string("\x89PNG\r\n\x1A\n", 8) + Big(13, 4) + "IHDR" + Big(width, 4) +
           Big(height, 4);
}

// A JPEG start, an application segment to pass over, then the frame header.
std::string Jpeg(uint32_t width, uint32_t height)
{
    // Segment lengths count their own two bytes: 6 covers "JFIF", and 11 covers the precision
    // byte, height, width and four trailing bytes. Height comes first here too.
    return std::string("\xFF\xD8\xFF\xE0", 4) + Big(6, 2) + "JFIF" + std::string("\xFF\xC0", 2) +
           Big(11, 2) + "\x08" + Big(height, 2) + Big(width, 2) + std::string(4, '\0');
}

std::string Tga(uint32_t width, uint32_t height)
{
    std::string header(18, '\0');
    // TGA has no signature at its start, so the image type 2, uncompressed true colour, is what
    // marks these zeros as a picture.
    header[2] = 2;
    header[12] = char(width), header[13] = char(width >> 8);
    header[14] = char(height), header[15] = char(height >> 8);
    return header;
}

std::string Bmp(int32_t width, int32_t height)
{
    // Width lands at offset 18 and height at 22. The cast keeps the bit pattern of a negative
    // height, which in a BMP means that the top row is stored first.
    return "BM" + std::string(16, '\0') + Little32(uint32_t(width)) + Little32(uint32_t(height));
}

// The shipped file, read from the source tree through Wine's Z: drive.
std::string ReadResource(const char* name)
{
    // This relies on __FILE__ being an absolute path with forward slashes. If the file can't be
    // opened the result is an empty string, which the callers' ASSERT_TRUE on Read catches.
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/Graphics/")) + "resources/" + name;
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}
} // namespace

TEST(ImageHeaderTest, ReadsTheStatedSizeOfEachFormat)
{
    // Depth stands for whatever multiplies the picture: 6 for the faces of a cube, the slice count
    // for a volume, otherwise 1. A height of -50 is reported as 50.
    const struct
    {
        const char* label;
        std::string bytes;
        const char* format;
        uint32_t width, height, depth;
    } cases[] = {
        {"dds", Dds(64, 32, 0, 0, 0), "DDS", 64, 32, 1},
        {"dds cube", Dds(16, 16, 0, 0, 0x200), "DDS", 16, 16, 6},
        {"dds volume", Dds(8, 8, 0x800000, 4, 0x200000), "DDS", 8, 8, 4},
        {"png", Png(640, 480), "PNG", 640, 480, 1},
        {"jpeg", Jpeg(1024, 512), "JPEG", 1024, 512, 1},
        {"bmp top row first", Bmp(100, -50), "BMP", 100, 50, 1},
        {"tga", Tga(300, 200), "TGA", 300, 200, 1},
    };
    for (const auto& c : cases)
    {
        ImageHeader header;
        ASSERT_TRUE(ImageHeader::Read(c.bytes.data(), c.bytes.size(), header)) << c.label;
        EXPECT_STREQ(c.format, header.format) << c.label;
        EXPECT_EQ(c.width, header.width) << c.label;
        EXPECT_EQ(c.height, header.height) << c.label;
        EXPECT_EQ(c.depth, header.depth) << c.label;
    }
}

TEST(ImageHeaderTest, ShortOrUnknownDataStatesNoSize)
{
    // The cuts are as tight as they can be for DDS (127 of 128 bytes) and PNG (23 of 24). The JPEG
    // loses its width and the four bytes after it, so its frame header is found but incomplete.
    const std::string png = Png(1, 1), jpeg = Jpeg(1, 1);
    for (const std::string& bytes :
         {std::string(), Dds(4, 4, 0, 0, 0).substr(0, 127), png.substr(0, 23),
          jpeg.substr(0, jpeg.size() - 6), std::string("\xFF\xD8\xFF\x00\x00", 5),
          std::string("not an image at all")})
    {
        ImageHeader header;
        EXPECT_FALSE(ImageHeader::Read(bytes.data(), bytes.size(), header)) << bytes.size();
        // Data without a readable size is no size fault, so the caller gets an empty text and not
        // a refusal.
        EXPECT_EQ("", ImageHeader::SizeFault(bytes.data(), bytes.size()));
    }
    ImageHeader header;
    EXPECT_FALSE(ImageHeader::Read(nullptr, 100, header));
}

TEST(ImageHeaderTest, SizesBeyondATextureAreFaults)
{
    // Two limits are pinned. 16384 passes as an edge and 16385 does not, even at one pixel high;
    // 8192 x 8192 passes as an area and 8193 x 8192 does not. The mip limit follows the longer
    // edge: 64, 32, 16, 8, 4, 2, 1 makes 7 levels. The huge DDS sizes also guard the arithmetic,
    // as 4294967295 squared wraps to 1 in 32 bits.
    const struct
    {
        std::string bytes;
        const char* fault;
    } cases[] = {
        {Png(8192, 8192), ""},
        {Png(16384, 16), ""},
        {Png(16385, 1), "the PNG header states 16385 x 1 pixels, more than a texture can hold"},
        {Jpeg(65535, 65535),
         "the JPEG header states 65535 x 65535 pixels, more than a texture can hold"},
        {Png(8193, 8192), "the PNG header states 8193 x 8192 pixels, more than a texture can hold"},
        {Dds(0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0),
         "the DDS header states 4294967295 x 4294967295 pixels, more than a texture can hold"},
        {Dds(2048, 2048, 0x800000, 0x40000, 0x200000),
         "the DDS header states 2048 x 2048 x 262144 pixels, more than a texture can hold"},
        {Tga(65535, 2), "the TGA header states 65535 x 2 pixels, more than a texture can hold"},
        {Dds(64, 32, 0x20000, 0, 0, 7), ""},
        // The image library reads the count whatever the flags say.
        {Dds(64, 32, 0, 0, 0, 0xFFFFFFFF),
         "the DDS header states 4294967295 mip levels for 64 x 32 pixels, at most 7 can be"},
        {Dds(2048, 2048, 0, 0x40000, 0x200000),
         "the DDS header states 2048 x 2048 x 262144 pixels, more than a texture can hold"},
        {Dds(64, 32, 0x20000, 0, 0, 8),
         "the DDS header states 8 mip levels for 64 x 32 pixels, at most 7 can be"},
        {Dds(64, 64, 0x20000, 0, 0, 0xFFFFFFFF),
         "the DDS header states 4294967295 mip levels for 64 x 64 pixels, at most 7 can be"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fault, ImageHeader::SizeFault(c.bytes.data(), c.bytes.size()));
}

TEST(ImageHeaderTest, TheShippedPicturesStateTheirSizes)
{
    const std::string logo = ReadResource("Logo.jpg");
    ImageHeader header;
    ASSERT_TRUE(ImageHeader::Read(logo.data(), logo.size(), header));
    EXPECT_EQ(1024u, header.width);
    EXPECT_EQ(512u, header.height);
    const std::string checker = ReadResource("scenes/Checker.png");
    ASSERT_TRUE(ImageHeader::Read(checker.data(), checker.size(), header));
    EXPECT_EQ(64u, header.width);
}
