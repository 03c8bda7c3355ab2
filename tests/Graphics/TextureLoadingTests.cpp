// Tests of texture loading on the test device, with images made in memory: DXT mip cutting,
// refused DDS files, the scene's texture sceneTextures, images from the storage, alpha from
// brightness, combined diffuse-and-alpha maps and cube environment maps with their registry.
#include "GraphicsTest.h"

#include "Graphics/DXUtil.h"
#include "Graphics/Map.h"
#include "ScenePack/Scene.pb.h"
#include "Support/TempDirectory.h"
#include "Utils/Storage.h"

#include <d3dx9.h>

#include <deque>
#include <initializer_list>

namespace
{
// Overwrites four bytes in place in the machine's byte order, which on Windows is the
// little-endian order a DDS header uses. The string is not grown, so at + 4 must not pass its
// size.
void Put32(std::string& bytes, size_t at, uint32_t value)
{
    std::memcpy(&bytes[at], &value, sizeof(value));
}

// A DDS header: DXT when fourcc is given, else 32-bit A8R8G8B8; a cube has all six faces.
std::string DdsHeader(uint32_t width, uint32_t height, uint32_t mips, const char* fourcc, bool cube)
{
    std::string h(128, '\0');
    h.replace(0, 4, "DDS ");
    Put32(h, 4, 124);
    // The flag word has to agree with the fields below: the mip count flag is set only for more
    // than one level, and the size at offset 20 is declared as a whole-image size for DXT but as a
    // row pitch for plain pixels.
    Put32(h, 8, 0x1007 | (mips > 1 ? 0x20000 : 0) | (fourcc ? 0x80000 : 0x8));
    Put32(h, 12, height);
    Put32(h, 16, width);
    Put32(h, 20, fourcc ? width * height / 2 : width * 4);
    Put32(h, 28, mips);
    Put32(h, 76, 32);
    if (fourcc)
    {
        Put32(h, 80, 0x4);
        h.replace(84, 4, fourcc);
    }
    else
    {
        Put32(h, 80, 0x41);
        Put32(h, 88, 32);
        Put32(h, 92, 0x00FF0000);
        Put32(h, 96, 0x0000FF00);
        Put32(h, 100, 0x000000FF);
        Put32(h, 104, 0xFF000000);
    }
    Put32(h, 108, 0x1000 | (mips > 1 || cube ? 0x8 : 0) | (mips > 1 ? 0x400000 : 0));
    Put32(h, 112, cube ? 0xFE00 : 0);
    return h;
}

// The 5-6-5 colour every block of level i carries, distinct for each level.
WORD LevelColour(uint32_t level)
{
    // 0x0841 is one step of red, two of green and one of blue, so level 2 gives 0x18C3. The three
    // fields do not run into each other up to level 30, far beyond the seven levels used here.
    return static_cast<WORD>(0x0841 * (level + 1));
}

// A square DXT image with a full chain of solid levels.
std::string DxtImage(const char* fourcc, uint32_t size, uint32_t levels)
{
    const bool dxt1 = fourcc[3] == '1';
    std::string image = DdsHeader(size, size, levels, fourcc, false);
    for (uint32_t level = 0, edge = size; level < levels; ++level, edge = std::max(1u, edge / 2))
    {
        // A block covers 4 x 4 pixels, and a smaller level still takes a whole one: edge 64 needs
        // 256 blocks, edges 4, 2 and 1 need one each.
        const uint32_t blocks = std::max(1u, edge / 4) * std::max(1u, edge / 4);
        std::string block(dxt1 ? 8 : 16, '\0');
        const size_t colourAt = dxt1 ? 0 : 8;
        if (!dxt1)
            block[0] = block[1] = '\xFF';
        const WORD colour = LevelColour(level);
        // With equal end points and zero index bits each pixel takes the first colour, so the raw
        // bytes can be compared with LevelColour after loading.
        std::memcpy(&block[colourAt], &colour, 2);
        std::memcpy(&block[colourAt + 2], &colour, 2);
        for (uint32_t b = 0; b < blocks; ++b)
            image += block;
    }
    return image;
}

// A 4 x 4 A8R8G8B8 cube whose face f is filled with colours[f].
std::string CubeImage(const D3DCOLOR (&colours)[6])
{
    // The faces follow the header in D3DCUBEMAP_FACES order, 64 bytes each, so the image is 128 +
    // 6 * 64 = 512 bytes long.
    std::string image = DdsHeader(4, 4, 1, nullptr, true);
    for (D3DCOLOR colour : colours)
    {
        for (int i = 0; i < 16; ++i)
            image.append(reinterpret_cast<const char*>(&colour), 4);
    }
    return image;
}

// The tests point Map::s_pTextureSizeModifier at a local object of this class, so no texture may
// be loaded through that pointer once the local is gone. Two shifts turn 64 x 64 into 16 x 16;
// there is no lower limit.
class HalvingModifier : public Map::CTextureSizeModifier
{
public:
    explicit HalvingModifier(int shifts) : shifts(shifts) {}
    void ModifySize(const std::string&, UINT& width, UINT& height) override
    {
        width >>= shifts;
        height >>= shifts;
    }
    int shifts;
};

// Tests fill the image table through AddImage, build a message with PackMap, load it into a map
// and the cache, then read pixels back with FirstRow or FaceColour.
class TextureLoadingTest : public GraphicsTest
{
protected:
    void TearDown() override
    {
        // The fixture gives back one reference for each cache entry, so a test that releases a
        // cached texture itself must also take its entry out of the cache.
        for (auto& entry : sceneTextures)
        {
            if (entry.second)
                entry.second->Release();
        }
        // The cube registry, the size modifier and the mip setting are shared by all tests in the
        // process, so they are reset here; otherwise one test's choice would reach the next.
        ClearNamedCubeTextures();
        Map::s_pTextureSizeModifier = nullptr;
        Map::SetAllMipLevels(1);
    }

    // The table stores the address of the message held in packImages. Adding a name twice points
    // the table at the newer image, while the older message stays in the deque.
    void AddImage(const std::string& name, const std::string& bytes)
    {
        packImages.emplace_back();
        packImages.back().set_name(name);
        packImages.back().set_data(bytes);
        images[name] = &packImages.back();
    }

    // One size serves as width and height. The names keep their order, which matters for
    // environment maps, where the position decides the face.
    static ScenePack::TextureMap PackMap(const char* typeName,
                                         std::initializer_list<const char*> names, int size,
                                         int addressModes = 0)
    {
        ScenePack::TextureMap message;
        message.set_typename_(typeName);
        message.set_addressmodes(addressModes);
        message.set_texcoordchannel(0);
        message.set_width(size);
        message.set_height(size);
        for (const char* name : names)
            message.add_texture(name);
        return message;
    }

    // An image file of the given pixels (one row), as D3DX writes it.
    std::string SaveImage(D3DXIMAGE_FILEFORMAT format, const std::vector<D3DCOLOR>& row)
    {
        IDirect3DSurface9* surface = nullptr;
        const UINT width = static_cast<UINT>(row.size());
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(
                              width, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr));
        if (!surface)
            return std::string();
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0)))
        {
            // One memcpy is enough because the surface has a single row, so the pitch plays no
            // part.
            std::memcpy(locked.pBits, row.data(), width * sizeof(D3DCOLOR));
            surface->UnlockRect();
        }
        ID3DXBuffer* buffer = nullptr;
        EXPECT_EQ(D3D_OK,
                  D3DXSaveSurfaceToFileInMemory(&buffer, format, surface, nullptr, nullptr));
        surface->Release();
        if (!buffer)
            return std::string();
        std::string bytes(static_cast<const char*>(buffer->GetBufferPointer()),
                          buffer->GetBufferSize());
        buffer->Release();
        return bytes;
    }

    // The first row of level 0 of a 32-bit texture.
    static std::vector<D3DCOLOR> FirstRow(IDirect3DBaseTexture9* base)
    {
        std::vector<D3DCOLOR> row;
        // Null and cube textures give an empty row, so the cast below is reached only for a plain
        // 2D texture.
        if (!base || base->GetType() != D3DRTYPE_TEXTURE)
            return row;
        auto* texture = static_cast<IDirect3DTexture9*>(base);
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->GetLevelDesc(0, &desc)) ||
            FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return row;
        const auto* pixels = static_cast<const D3DCOLOR*>(locked.pBits);
        row.assign(pixels, pixels + desc.Width);
        texture->UnlockRect(0);
        return row;
    }

    // Reads one pixel of the face's top level, which is enough because the test faces are solid
    // colours. The cube must not be null. A failed lock gives 0xDEADBEEF, a value no face is
    // filled with, so the comparison fails visibly.
    static D3DCOLOR FaceColour(IDirect3DCubeTexture9* cube, int face)
    {
        D3DLOCKED_RECT locked;
        if (FAILED(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr,
                                  D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        const D3DCOLOR colour = *static_cast<const D3DCOLOR*>(locked.pBits);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        return colour;
    }

    // A deque, because growing it at the end leaves earlier elements where they are; in a vector
    // the pointers held by images would dangle after a reallocation.
    std::deque<ScenePack::TextureImage> packImages;
    TextureImageTable images;
    TextureCache sceneTextures;
};
} // namespace

// Each case starts from the same 64 x 64 file with seven levels and expects each halving to drop
// one level from the front: one shift leaves 32 x 32 with six levels, two leave 16 x 16 with five.
TEST_F(TextureLoadingTest, ReducedDxtImagesLoseTheirFirstMipLevels)
{
    const struct
    {
        const char* fourcc;
        int shifts;
        UINT size;
        DWORD levels;
        uint32_t firstLevel;
    } cases[] = {
        {"DXT1", 0, 64, 7, 0},
        {"DXT1", 1, 32, 6, 1},
        {"DXT5", 2, 16, 5, 2},
    };
    // Zero goes with the full chain the cases expect, seven levels for 64 pixels; TearDown sets
    // the value back to 1.
    Map::SetAllMipLevels(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.fourcc) + " halved " + std::to_string(c.shifts));
        HalvingModifier halving(c.shifts);
        Map::s_pTextureSizeModifier = &halving;
        // Code and shift count make the name unique, so no case is answered from the cache with
        // the texture of an earlier one.
        const std::string name = std::string("ground") + c.fourcc + std::to_string(c.shifts);
        AddImage(name + ".dds", DxtImage(c.fourcc, 64, 7));
        DiffuseMap map;
        map.LoadTexture(PackMap("Diffuse", {(name + ".dds").c_str()}, 64), images, device,
                        sceneTextures);
        // Cleared before the local modifier leaves its scope, and ahead of the ASSERT, which would
        // return from the test at once.
        Map::s_pTextureSizeModifier = nullptr;
        ASSERT_EQ(1u, map.textures.size()) << NewLog();
        auto* texture = static_cast<IDirect3DTexture9*>(map.textures[0]);
        EXPECT_EQ(c.levels, texture->GetLevelCount());
        D3DSURFACE_DESC desc;
        ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
        EXPECT_EQ(c.size, desc.Width);
        EXPECT_EQ(c.size, desc.Height);
        // The first level left is the file's level that had that size, not a rescaled one.
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        WORD colour;
        // DXT5 blocks start with 8 bytes of alpha, so the first colour end point lies at offset 8
        // there and at 0 in DXT1. For two shifts the value must be 0x18C3, the colour written for
        // level 2.
        std::memcpy(&colour, static_cast<const BYTE*>(locked.pBits) + (c.fourcc[3] == '1' ? 0 : 8),
                    2);
        texture->UnlockRect(0);
        EXPECT_EQ(LevelColour(c.firstLevel), colour);
    }
}

// The files fail for different reasons: too few bytes for a header, too few for the levels
// claimed, sides too large, and an impossible mip count. A refused file must leave neither a
// texture in the map nor an entry in the cache.
TEST_F(TextureLoadingTest, DdsFilesThatCannotBeReadAreRefusedWithALogLine)
{
    HalvingModifier halving(1);
    Map::s_pTextureSizeModifier = &halving;
    // Level 0 alone would need 8192 * 8192 / 2 = 33,554,432 bytes, but only 1000 follow the
    // header.
    std::string huge = DdsHeader(8192, 8192, 14, "DXT1", false) + std::string(1000, '\0');
    std::string beyond = DdsHeader(65536, 65536, 17, "DXT1", false) + std::string(1000, '\0');
    // A cube whose flag word lost the mip count flag, with a count the image library walks.
    std::string uncounted = DdsHeader(32, 128, 0xFFFFFFFF, nullptr, true) + std::string(1000, '\0');
    // Replaces the flag word after DdsHeader has built it; the count at offset 28 stays
    // 0xFFFFFFFF. The longer side of 128 allows 8 levels, from 128 down to 1, which is the limit
    // the log line states.
    Put32(uncounted, 8, 0x80000000);
    const struct
    {
        const char* name;
        std::string bytes;
        int size;
        const char* log;
    } cases[] = {
        {"short.dds", "DDS " + std::string(60, '\0'), 64,
         "Error loading texture short.dds: the DDS header is cut short (64 of 128 bytes)\n"},
        // The chain claims far more than the file holds: nothing is cut and nothing read past.
        {"huge.dds", huge, 8192, "Error loading texture huge.dds: "},
        // A header beyond any texture is refused before the image library makes room for it.
        {"beyond.dds", beyond, 65536,
         "Error loading texture beyond.dds: the DDS header states 65536 x 65536 pixels, more "
         "than a texture can hold\n"},
        {"uncounted.dds", uncounted, 32,
         "Error loading texture uncounted.dds: the DDS header states 4294967295 mip levels for "
         "32 x 128 pixels, at most 8 can be\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AddImage(c.name, c.bytes);
        DiffuseMap map;
        map.LoadTexture(PackMap("Diffuse", {c.name}, c.size), images, device, sceneTextures);
        EXPECT_TRUE(map.textures.empty());
        // A failed load still leaves loadedNow true, so the flag alone does not tell that a
        // texture exists.
        EXPECT_TRUE(map.loadedNow);
        EXPECT_NE(std::string::npos, NewLog().find(c.log)) << NewLog();
    }
    EXPECT_NE(std::string::npos, NewLog().find("Trying to load half sized texture: FAILED\n"));
    EXPECT_TRUE(sceneTextures.empty());
}

TEST_F(TextureLoadingTest, TheCacheMakesEachNameAndKindOneTexture)
{
    AddImage("brick.dds", DxtImage("DXT1", 16, 1));
    DiffuseMap first;
    first.LoadTexture(PackMap("Diffuse", {"brick.dds", "brick.dds"}, 16), images, device,
                      sceneTextures);
    ASSERT_EQ(2u, first.textures.size()) << NewLog();
    EXPECT_EQ(first.textures[0], first.textures[1]);
    // The second name was answered from the cache, and that leaves the flag false although the
    // first name of the same call was loaded.
    EXPECT_FALSE(first.loadedNow);
    EXPECT_EQ(1u, sceneTextures.size());

    // Taken before the second map loads, so that an unchanged count shows the cache hit made no
    // new texture.
    const uint32_t loaded = videoMemory->GetVideoMemory().loadedTextures;
    DiffuseMap second;
    second.LoadTexture(PackMap("Diffuse", {"brick.dds"}, 16), images, device, sceneTextures);
    ASSERT_EQ(1u, second.textures.size());
    EXPECT_EQ(first.textures[0], second.textures[0]);
    EXPECT_FALSE(second.loadedNow);
    EXPECT_EQ(loaded, videoMemory->GetVideoMemory().loadedTextures);

    // The kind is part of the key: a light map of the same image is a texture of its own.
    LightMap light;
    light.LoadTexture(PackMap("Light", {"brick.dds"}, 16), images, device, sceneTextures);
    ASSERT_EQ(1u, light.textures.size());
    EXPECT_NE(first.textures[0], light.textures[0]);
    EXPECT_TRUE(light.loadedNow);
    EXPECT_EQ(2u, sceneTextures.size());
    EXPECT_EQ(1u, sceneTextures.count({"brick.dds", kMapLight}));
}

TEST_F(TextureLoadingTest, ImagesComeFromThePackElseFromTheStorage)
{
    TempDirectory directory;
    directory.Write("stone.dds", DxtImage("DXT1", 8, 1));
    Storage::CDiskStorage disk;
    disk.SetRootDirectory(directory.Path());
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    DiffuseMap map;
    map.LoadTexture(PackMap("Diffuse", {"stone.dds", "nowhere.dds"}, 8), images, device,
                    sceneTextures);
    // The main storage is shared and was given the address of a local object, so the disk is taken
    // out before that object is destroyed.
    Storage::CMainStorage::GetInstance().RemoveStorage(&disk);

    EXPECT_EQ(1u, map.textures.size());
    EXPECT_EQ("stone.dds", map.name);
    EXPECT_TRUE(map.loadedNow);
    EXPECT_NE(std::string::npos, NewLog().find("FAILED to find and load texture: nowhere.dds\n"));
}

TEST_F(TextureLoadingTest, AlphaIsMadeFromBrightnessUnlessTheImageCarriesIt)
{
    // All four pixels carry alpha 0x4D, to tell kept alpha from computed alpha. Brightness is the
    // mean of the three colours: 0x1E, 0x3C and 0x5A are 30, 60 and 90, giving 60, and pure red
    // gives 255 / 3 = 85. The values 4 and 5 sit on either side of the threshold.
    const std::vector<D3DCOLOR> row = {0x4D1E3C5A, 0x4D040404, 0x4D050505, 0x4DFF0000};
    AddImage("mask.bmp", SaveImage(D3DXIFF_BMP, row));
    AddImage("mask.png", SaveImage(D3DXIFF_PNG, row));
    const struct
    {
        const char* name;
        bool diffuseAlpha;
        int addressModes;
        BYTE alphas[4];
    } cases[] = {
        {"mask.bmp", false, 0, {60, 4, 5, 85}},
        // The threshold bit: brightness below 5 is clear, the rest opaque.
        {"mask.bmp", true, 1, {255, 0, 255, 255}},
        {"mask.bmp", true, 0, {60, 4, 5, 85}},
        {"mask.png", false, 0, {0x4D, 0x4D, 0x4D, 0x4D}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.diffuseAlpha ? " diffuse alpha" : " alpha") +
                     std::to_string(c.addressModes));
        // The same name and kind come up again with another address mode, which is not part of the
        // key, so the cache is emptied to force a new load.
        sceneTextures.clear();
        std::unique_ptr<Map> map;
        if (c.diffuseAlpha)
            map = std::make_unique<DiffuseAlphaMap>();
        else
            map = std::make_unique<AlphaMap>();
        map->LoadTexture(PackMap("Alpha", {c.name}, 4, c.addressModes), images, device,
                         sceneTextures);
        ASSERT_EQ(1u, map->textures.size()) << NewLog();
        const std::vector<D3DCOLOR> loaded = FirstRow(map->textures[0]);
        // The pixels are copied out by now. This gives back the reference that TearDown would have
        // released, because the cache entry is about to be cleared.
        map->textures[0]->Release();
        ASSERT_EQ(4u, loaded.size());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.alphas[i], loaded[i] >> 24) << "pixel " << i;
            EXPECT_EQ(row[i] & 0xFFFFFF, loaded[i] & 0xFFFFFF) << "pixel " << i;
        }
    }
    // The last texture has been released already, so its entry must not reach TearDown.
    sceneTextures.clear();
}

TEST_F(TextureLoadingTest, ACombinedMapHasTheDiffuseColourAndTheAlphaBrightness)
{
    AddImage("wall.bmp", SaveImage(D3DXIFF_BMP, {0xFF102030, 0xFFA0B0C0}));
    AddImage("wall_a.bmp", SaveImage(D3DXIFF_BMP, {0xFF000000, 0xFF909090}));
    AddImage("narrow.bmp", SaveImage(D3DXIFF_BMP, {0xFF909090}));
    DiffuseMap diffuse;
    // Loaded first because the combined map takes its colours, and the first half of its cache
    // key, from this map. With a size of 0 the images are expected to keep their own width, two
    // pixels here.
    diffuse.LoadTexture(PackMap("Diffuse", {"wall.bmp"}, 0), images, device, sceneTextures);
    DiffuseAlphaMap combined;
    combined.LoadTexture(PackMap("Alpha", {"wall_a.bmp"}, 0), images, device, sceneTextures,
                         &diffuse);
    ASSERT_EQ(1u, combined.textures.size()) << NewLog();
    EXPECT_EQ(1u, sceneTextures.count({"wall.bmpwall_a.bmp", kMapDiffuseAlpha}));
    const std::vector<D3DCOLOR> row = FirstRow(combined.textures[0]);
    ASSERT_EQ(2u, row.size());
    EXPECT_EQ(D3DCOLOR(0x00102030), row[0]);
    EXPECT_EQ(D3DCOLOR(0x90A0B0C0), row[1]);

    // Images of other sizes are combined as far as they overlap, and the log says why not all.
    DiffuseAlphaMap mismatched;
    // The alpha image is 1 x 1 and the diffuse one 2 x 1, so just the first pixel overlaps: alpha
    // 0x90 over colour 0x102030.
    mismatched.LoadTexture(PackMap("Alpha", {"narrow.bmp"}, 0), images, device, sceneTextures,
                           &diffuse);
    ASSERT_EQ(1u, mismatched.textures.size());
    EXPECT_EQ(D3DCOLOR(0x90102030), FirstRow(mismatched.textures[0])[0]);
    EXPECT_NE(std::string::npos,
              NewLog().find("Can't combine two textures: 'narrow.bmp' and 'wall.bmp'. There are "
                            "have different sizes: (1, 1) and (2, 1).\n"))
        << NewLog();
}

TEST_F(TextureLoadingTest, ACubeFromOneDdsIsSharedThroughTheRegistry)
{
    const D3DCOLOR faces[6] = {0xFF110000, 0xFF220000, 0xFF003300,
                               0xFF004400, 0xFF000055, 0xFF000066};
    AddImage("sky.dds", CubeImage(faces));
    EnvironmentMap first;
    first.LoadTexture(PackMap("Environment", {"sky.dds"}, 4), images, device, sceneTextures);
    ASSERT_NE(nullptr, first.cubeTexture) << NewLog();
    // A cube DDS leaves textures empty, so GetTexture has to answer with the cube.
    EXPECT_TRUE(first.textures.empty());
    EXPECT_TRUE(first.cubeComplete);
    EXPECT_EQ(first.cubeTexture, first.GetTexture());
    EXPECT_EQ(first.cubeTexture, GetNamedCubeTexture("sky.dds"));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(faces[face], FaceColour(first.cubeTexture, face)) << "face " << face;

    // A second map of the same file shares the cube instead of making another.
    const uint32_t loaded = videoMemory->GetVideoMemory().loadedTextures;
    EnvironmentMap second;
    second.LoadTexture(PackMap("Environment", {"sky.dds"}, 4), images, device, sceneTextures);
    EXPECT_EQ(first.cubeTexture, second.cubeTexture);
    EXPECT_EQ(loaded, videoMemory->GetVideoMemory().loadedTextures);
    EXPECT_TRUE(second.cubeComplete);
    EXPECT_EQ(nullptr, GetNamedCubeTexture("cloud.dds"));
}

TEST_F(TextureLoadingTest, FaceImagesFillTheCubeAfterTheSphereMapPicture)
{
    const char* names[7] = {"env.bmp", "px.bmp", "nx.bmp", "py.bmp", "ny.bmp", "pz.bmp", "nz.bmp"};
    // Image i is filled with 0x101010 * (i + 1). The product overflows in the top byte, 0xFF101010
    // * 2 being 0xFE202020 in 32 bits, so the checks below mask alpha out. The pictures are 4 x 1
    // but solid, so stretching them to a square face keeps the colour.
    for (int i = 0; i < 7; ++i)
        AddImage(names[i], SaveImage(D3DXIFF_BMP, std::vector<D3DCOLOR>(4, 0xFF101010 * (i + 1))));
    EnvironmentMap map;
    map.LoadTexture(PackMap("Environment",
                            {names[0], names[1], names[2], names[3], names[4], names[5], names[6]},
                            4),
                    images, device, sceneTextures);
    ASSERT_NE(nullptr, map.cubeTexture) << NewLog();
    ASSERT_EQ(1u, map.textures.size());
    EXPECT_EQ(D3DCOLOR(0x101010), FirstRow(map.textures[0])[0] & 0xFFFFFF);
    // Face f comes from names[f + 1], hence the factor f + 2: face 0 shows 0x202020 and face 5
    // shows 0x707070.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(D3DCOLOR(0x101010 * (face + 2)), FaceColour(map.cubeTexture, face) & 0xFFFFFF)
            << "face " << face;
    EXPECT_TRUE(map.cubeComplete);
    EXPECT_EQ(map.cubeTexture, GetNamedCubeTexture("env.bmp"));

    // Another map with the same first name shares both and loads no face of its own.
    const uint32_t loaded = videoMemory->GetVideoMemory().loadedTextures;
    EnvironmentMap shared;
    // env.bmp is registered already, so the second name must not even be looked up; the log check
    // below would find it otherwise.
    shared.LoadTexture(PackMap("Environment", {names[0], "missing.bmp"}, 4), images, device,
                       sceneTextures);
    EXPECT_EQ(map.cubeTexture, shared.cubeTexture);
    EXPECT_EQ(map.textures, shared.textures);
    EXPECT_EQ(loaded, videoMemory->GetVideoMemory().loadedTextures);
    EXPECT_EQ(std::string::npos, NewLog().find("missing.bmp"));

    // Three faces make an unfinished cube that is never registered.
    EnvironmentMap partial;
    // With three names none is set aside as a sphere map picture: py.bmp, the third name, lands on
    // face 2 with its 0x404040.
    partial.LoadTexture(PackMap("Environment", {names[1], names[2], names[3]}, 4), images, device,
                        sceneTextures);
    ASSERT_NE(nullptr, partial.cubeTexture);
    EXPECT_FALSE(partial.cubeComplete);
    EXPECT_EQ(nullptr, GetNamedCubeTexture(names[1]));
    EXPECT_EQ(D3DCOLOR(0x404040), FaceColour(partial.cubeTexture, 2) & 0xFFFFFF);
}

TEST_F(TextureLoadingTest, EachKindChoosesTheFormatByTheImageName)
{
    const std::string bmp = SaveImage(D3DXIFF_BMP, {0xFF808080, 0xFF808080});
    const std::string png = SaveImage(D3DXIFF_PNG, {0x80808080, 0x80808080});
    const std::string dxt = DxtImage("DXT1", 8, 1);
    const struct
    {
        const char* name;
        MapKind kind;
        const std::string& bytes;
        D3DFORMAT format;
    } cases[] = {
        {"opaque.bmp", MapKind::Diffuse, bmp, D3DFMT_X8R8G8B8},
        {"clear.png", MapKind::Diffuse, png, D3DFMT_A8R8G8B8},
        {"packed.dds", MapKind::Diffuse, dxt, D3DFMT_DXT1},
        // The diffuse extension is compared exactly, from the first dot on.
        {"upper.DDS", MapKind::Diffuse, dxt, D3DFMT_X8R8G8B8},
        {"two.dots.dds", MapKind::Diffuse, dxt, D3DFMT_X8R8G8B8},
        // Alpha kinds look at the last four characters in any case.
        {"mask.DDS", MapKind::Alpha, dxt, D3DFMT_DXT1},
        {"mask.bmp", MapKind::Alpha, bmp, D3DFMT_A8R8G8B8},
        {"leaf.bmp", MapKind::DiffuseAlpha, bmp, D3DFMT_A8R8G8B8},
        {"leaf.v2.dds", MapKind::DiffuseAlpha, dxt, D3DFMT_DXT1},
        {"shadow.bmp", MapKind::Light, bmp, D3DFMT_A8R8G8B8},
        {"shadow.dds", MapKind::Light, dxt, D3DFMT_DXT1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AddImage(c.name, c.bytes);
        std::unique_ptr<Map> map;
        // Takes the first slot of the wanted kind and stops. Each kind in the table needs such a
        // slot, since the load below dereferences map.
        for (int slot = 0; slot < kMapSlotCount && !map; ++slot)
        {
            if (kMapSlots[slot].kind == c.kind)
                map = MakeSlotMap(slot);
        }
        // The message says Diffuse for each kind, so the format has to follow from the class
        // MakeSlotMap made and from the image name, not from the type name.
        map->LoadTexture(PackMap("Diffuse", {c.name}, 0), images, device, sceneTextures);
        ASSERT_EQ(1u, map->textures.size()) << NewLog();
        D3DSURFACE_DESC desc;
        ASSERT_EQ(D3D_OK,
                  static_cast<IDirect3DTexture9*>(map->textures[0])->GetLevelDesc(0, &desc));
        EXPECT_EQ(c.format, desc.Format);
    }
}
