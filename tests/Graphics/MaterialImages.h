// A pack image for material tests: "mask.bmp", a 4x4 picture of one colour, and the pack texture
// maps that name it.
#pragma once

#include "Graphics/Map.h"
#include "ScenePack/Scene.pb.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

// Builds a bitmap file in memory and lists it in an image table under its name, so that a material
// can load a texture without a file on disk. AddMap puts maps into a pack material that refer to
// the image by that name. The table points at the image inside this object, so the object must
// outlive every use of the table.
class MaterialImages
{
public:
    explicit MaterialImages(uint32_t rgb = 0xFFFFFF)
    {
        m_Image.set_name("mask.bmp");
        m_Image.set_data(SolidBitmap(rgb));
        m_Table[m_Image.name()] = &m_Image;
    }

    const TextureImageTable& Table() const { return m_Table; }

    static ScenePack::TextureMap* AddMap(ScenePack::Material& material, const std::string& typeName,
                                         const std::string& image, int channel = 0,
                                         int addressModes = 0)
    {
        ScenePack::TextureMap* map = material.add_texturemap();
        map->set_typename_(typeName);
        map->set_texcoordchannel(channel);
        map->set_addressmodes(addressModes);
        // The size matches the side of SolidBitmap's picture, so both have to change together.
        map->set_width(4);
        map->set_height(4);
        map->add_texture(image);
        return map;
    }

    // A 24-bit bottom-up bitmap of 4x4 pixels; rows of 12 bytes need no padding.
    static std::string SolidBitmap(uint32_t rgb)
    {
        const int side = 4;
        const uint32_t pixelBytes = side * side * 3;
        BITMAPFILEHEADER file = {};
        BITMAPINFOHEADER info = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(file) + sizeof(info);
        // The headers take 14 and 40 bytes and the pixels 48, so the file is 102 bytes long.
        file.bfSize = file.bfOffBits + pixelBytes;
        info.biSize = sizeof(info);
        info.biWidth = side;
        info.biHeight = side;
        info.biPlanes = 1;
        info.biBitCount = 24;
        info.biCompression = BI_RGB;
        std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
        bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
        for (int i = 0; i < side * side; ++i)
        {
            // Pixels are stored blue first: 0xFF0000 becomes the bytes 00, 00, FF.
            bytes += static_cast<char>(rgb & 0xFF);
            bytes += static_cast<char>((rgb >> 8) & 0xFF);
            bytes += static_cast<char>((rgb >> 16) & 0xFF);
        }
        return bytes;
    }

private:
    ScenePack::TextureImage m_Image;
    TextureImageTable m_Table;
};
