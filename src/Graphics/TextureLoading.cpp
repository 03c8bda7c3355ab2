// Texture loading for the Map family: the scene's texture cache, finding image bytes in the pack
// or the main storage, each kind's texture creation and format choice, DXT mip cutting, the
// half-size retry, alpha from brightness, combining a diffuse image into an alpha image, and
// cube environment maps with their process-wide registry.
#include "Graphics/Map.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/ImageHeader.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

namespace
{
// Turns the image names of a scene's texture map into Direct3D textures held by the map and by the
// scene's cache. Map::LoadTexture drives it: for each name it tries the cache, else gathers and
// checks the bytes and passes them to the kind's CreateTexture, which picks a format and in most
// kinds goes through LoadDdsTexture. A diffuse-alpha map loaded with a diffuse map then takes that
// map's colours, so the diffuse map must be loaded first. Environment maps build a cube from one
// file or from successive frames and share it by name through a registry that holds its own
// references.
const UINT kDdsHeaderSize = 128;

// ---- Names ----

// From the first "." on; empty without one.
std::string FirstDotExtension(const std::string& name)
{
    // The search runs from the front and the letter case is kept, so "tree.01.tga" gives
    // ".01.tga", and a caller comparing with ".tga" sees no match.
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Looks at the last four characters in any letter case, so "sky.01.DDS" passes here although
// FirstDotExtension gives ".01.DDS" for it.
bool EndsWithDds(const std::string& name)
{
    if (name.size() < 4)
        return false;
    // The length check above keeps this pointer inside the string; a name of exactly four
    // characters starts at its first one.
    const char* tail = name.c_str() + name.size() - 4;
    return _stricmp(tail, ".dds") == 0;
}

// Images of these kinds carry their own alpha channel.
bool CarriesAlpha(const std::string& extension)
{
    return extension == ".png" || extension == ".tga" || extension == ".dds";
}

// ---- Counters ----

void CountLoaded(IDirect3DTexture9* texture)
{
    // Counts the finished texture rather than the file, so it must be called after creation has
    // succeeded.
    VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(
        DXUtil::GetTextureMemorySize(texture));
}

// ---- Format choice ----

D3DFORMAT DisplayFormat()
{
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    D3DDISPLAYMODE mode = {};
    // Without a device or a readable mode the result is D3DFMT_UNKNOWN, which the choosers treat
    // like any display that is not R5G6B5.
    if (!device || FAILED(device->GetDisplayMode(0, &mode)))
        return D3DFMT_UNKNOWN;
    return mode.Format;
}

// The first supported format of the list; the first check may fetch the adapter again.
D3DFORMAT FirstSupported(std::initializer_list<D3DFORMAT> formats, bool refreshFirst)
{
    bool refresh = refreshFirst;
    for (D3DFORMAT format : formats)
    {
        if (IsTextureFormatSupported(format, refresh))
            return format;
        // One refresh is enough for the whole list, since the checks that follow use the adapter
        // and display format fetched by the first.
        refresh = false;
    }
    // Creation by D3DX reads D3DFMT_UNKNOWN as "take the format from the file", so a list without
    // a supported entry still leads to an attempt to load.
    return D3DFMT_UNKNOWN;
}

// Keeps eight bits of alpha and colour unless the display is 16-bit R5G6B5 or the format is
// unsupported; then four bits per channel are preferred to A8R3G3B2, which has full alpha but
// coarse colour.
D3DFORMAT ChooseDiffuseAlphaFormat()
{
    if (DisplayFormat() != D3DFMT_R5G6B5 && IsTextureFormatSupported(D3DFMT_A8R8G8B8, false))
        return D3DFMT_A8R8G8B8;
    return FirstSupported({D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2}, false);
}

// The R5G6B5 branch refreshes the adapter on its first check and can fall back to 16-bit and 8-bit
// formats; the other branch accepts 32-bit formats or ends in D3DFMT_UNKNOWN.
D3DFORMAT ChooseLightFormat()
{
    if (DisplayFormat() == D3DFMT_R5G6B5)
        return FirstSupported(
            {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2},
            true);
    return FirstSupported({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, false);
}

// ---- DDS mip cutting ----

uint32_t ReadUint32(const BYTE* at)
{
    // Copying the bytes avoids an unaligned or wrongly typed read from the file image; DDS fields
    // are little-endian, as on Windows.
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteUint32(BYTE* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

// The length is tested first so that fewer than four bytes are never compared.
bool IsDds(const void* bytes, UINT length)
{
    return length >= 4 && std::memcmp(bytes, "DDS ", 4) == 0;
}

// Whole 4x4 blocks, so that the small levels of a chain are counted as they are stored.
uint64_t DxtLevelBytes(uint32_t width, uint32_t height, bool dxt1)
{
    // Rounding up to blocks gives a 256x256 DXT1 level 64 * 64 * 8 = 32768 bytes, while a 2x2
    // level still takes one block: 8 bytes in DXT1, 16 in the other DXT formats. The 64-bit
    // product cannot wrap for large header sizes.
    const uint64_t blocks =
        uint64_t(std::max(1u, (width + 3) / 4)) * uint64_t(std::max(1u, (height + 3) / 4));
    return blocks * (dxt1 ? 8 : 16);
}

// A copy of a DXT image without its first levels; false when nothing is dropped. The cut
// stops before a level that would leave no data, so a truncated file is never read past.
bool CutDxtMipLevels(const BYTE* image, UINT length, int32_t skip, std::vector<BYTE>& cut)
{
    // The pixel format code lies at byte 84 of the DDS header. The caller must have checked that
    // all 128 header bytes are there, both for this read and for the subtraction that gives the
    // data size.
    if (std::memcmp(image + 84, "DXT", 3) != 0)
        return false;
    const bool dxt1 = image[87] == '1';
    uint32_t height = ReadUint32(image + 12);
    uint32_t width = ReadUint32(image + 16);
    uint32_t mips = ReadUint32(image + 28);
    const uint64_t data = length - kDdsHeaderSize;
    uint64_t skipped = 0;
    int32_t dropped = 0;
    // The last level is kept whatever skip asks for. A 1024x512 DXT1 image with 11 levels and skip
    // 2 drops 262144 and 65536 bytes, which leaves a 256x128 image with 9 levels.
    while (mips > 1 && dropped < skip)
    {
        const uint64_t level = DxtLevelBytes(width, height, dxt1);
        if (skipped + level >= data)
            break;
        skipped += level;
        // Sides halve as in a normal mip chain and stop at 1, so a long thin image keeps a valid
        // size when its short side runs out.
        width = std::max(1u, width >> 1);
        height = std::max(1u, height >> 1);
        --mips;
        ++dropped;
    }
    if (dropped == 0)
        return false;
    // The old header is copied first and its height, width and level count are then overwritten to
    // describe the first level kept; D3DX would otherwise read the remaining data at the wrong
    // size.
    cut.assign(image, image + kDdsHeaderSize);
    WriteUint32(&cut[12], height);
    WriteUint32(&cut[16], width);
    WriteUint32(&cut[28], mips);
    cut.insert(cut.end(), image + kDdsHeaderSize + skipped, image + length);
    return true;
}

// The managed pool keeps a system copy, so these textures survive a device reset without being
// loaded again. A width or height of 0 makes D3DX take that side from the image.
HRESULT CreateFromMemory(IDirect3DDevice9* device, const void* image, UINT length, UINT width,
                         UINT height, int mipLevels, D3DFORMAT format, IDirect3DTexture9** texture)
{
    D3DXIMAGE_INFO info;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, image, length, width, height, static_cast<UINT>(mipLevels), 0, format,
        D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, &info, nullptr, texture);
    // Turns success without a texture into a failure, so callers may use the pointer after testing
    // the result alone.
    if (SUCCEEDED(hr) && !*texture)
        return E_FAIL;
    return hr;
}

// ---- Pixel layouts ----

struct PixelLayout
{
    // Zero bits marks a format the pixel code cannot handle; a zero mask marks a field the format
    // does not have.
    unsigned bits;
    DWORD alpha, red, green, blue;
};

// The formats whose alpha can be made from brightness.
PixelLayout AlphaLayoutOf(D3DFORMAT format)
{
    // X8R8G8B8 shares the A8R8G8B8 masks, so its unused byte is treated as alpha. R5G6B5 and
    // X1R5G5B5 are known formats with an empty alpha mask, which MakeAlphaFromColor passes over
    // without an error.
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return {32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    case D3DFMT_R5G6B5:
        return {16, 0, 0xF800, 0x07E0, 0x001F};
    case D3DFMT_X1R5G5B5:
        return {16, 0, 0x7C00, 0x03E0, 0x001F};
    case D3DFMT_A4R4G4B4:
        return {16, 0xF000, 0x0F00, 0x00F0, 0x000F};
    case D3DFMT_A8R3G3B2:
        return {16, 0xFF00, 0x00E0, 0x001C, 0x0003};
    case D3DFMT_A8:
        return {8, 0xFF, 0, 0, 0};
    default:
        return {0, 0, 0, 0, 0};
    }
}

// The formats whose colour can be read and written when textures are combined.
PixelLayout ColourLayoutOf(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A1R5G5B5:
        return {16, 0x8000, 0x7C00, 0x03E0, 0x001F};
    case D3DFMT_X4R4G4B4:
        return {16, 0, 0x0F00, 0x00F0, 0x000F};
    // A8 has no colour to copy, so it counts as unknown here although AlphaLayoutOf knows it. This
    // also keeps empty colour masks out of the division in CopyColour.
    case D3DFMT_A8:
        return {0, 0, 0, 0, 0};
    default:
        return AlphaLayoutOf(format);
    }
}

// Position of the mask's lowest set bit: 0x07E0 gives 5. An empty mask gives 0, where the loop
// would otherwise never end.
unsigned ShiftOf(DWORD mask)
{
    unsigned shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Brings a channel down to a plain number: with mask 0x07E0 the pixel 0x07E0 gives 63, the largest
// green value of R5G6B5.
DWORD Field(DWORD pixel, DWORD mask)
{
    return (pixel & mask) >> ShiftOf(mask);
}

// Handles 32-bit and 16-bit pixels; other widths would be read as 16-bit, so callers filter out 0
// and 8 bits beforehand.
DWORD ReadPixel(const BYTE* row, UINT x, unsigned bits)
{
    if (bits == 32)
        return reinterpret_cast<const DWORD*>(row)[x];
    return reinterpret_cast<const WORD*>(row)[x];
}

// Pairs with ReadPixel and has the same limit on widths; a 16-bit pixel is cut to its low word.
void WritePixel(BYTE* row, UINT x, unsigned bits, DWORD pixel)
{
    if (bits == 32)
        reinterpret_cast<DWORD*>(row)[x] = pixel;
    else
        reinterpret_cast<WORD*>(row)[x] = static_cast<WORD>(pixel);
}

// Replaces each pixel's alpha with the plain mean of its blue, green and red fields and leaves the
// colour bits as they were. The layout needs a non-empty alpha mask and 16-bit or 32-bit pixels.
void WriteAlphaFromBrightness(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc,
                              const PixelLayout& layout, bool threshold)
{
    const unsigned alphaShift = ShiftOf(layout.alpha);
    const DWORD alphaMax = layout.alpha >> alphaShift;
    for (UINT y = 0; y < desc.Height; ++y)
    {
        // Rows are found through the pitch, because a locked row may be longer than its pixels.
        BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
        {
            const DWORD pixel = ReadPixel(row, x, layout.bits);
            // The fields are averaged in their own units: in A8R8G8B8, red 30, green 60 and blue
            // 90 give (90 + 60 + 30) / 3 = 60, which becomes the alpha.
            DWORD m = (Field(pixel, layout.blue) + Field(pixel, layout.green) +
                       Field(pixel, layout.red)) /
                      3;
            // The threshold makes alpha all or nothing: in A8R8G8B8 a mean of 4 gives 0 and a mean
            // of 5 gives 255.
            if (threshold)
                m = m >= 5 ? alphaMax : 0;
            const DWORD alpha = (m << alphaShift) & layout.alpha;
            WritePixel(row, x, layout.bits, (pixel & ~layout.alpha) | alpha);
        }
    }
}

// The source's red, green and blue as fractions of their maxima, written into the
// destination's fields; the destination's alpha bits stay.
DWORD CopyColour(DWORD destination, const PixelLayout& to, DWORD source, const PixelLayout& from)
{
    // Clearing the colour fields first lets the new values be added with OR, while alpha and
    // unused bits pass through.
    DWORD result = destination & ~(to.red | to.green | to.blue);
    for (auto masks : {std::make_pair(to.red, from.red), std::make_pair(to.green, from.green),
                       std::make_pair(to.blue, from.blue)})
    {
        const DWORD fromMax = masks.second >> ShiftOf(masks.second);
        const DWORD toMax = masks.first >> ShiftOf(masks.first);
        // Going through a fraction converts between field widths: a 5-bit 31 becomes 255 in eight
        // bits, and 16 becomes 16 / 31 * 255 = 131.6, cut to 131.
        const float fraction = float(Field(source, masks.second)) / float(fromMax);
        result |= (DWORD(fraction * float(toMax)) << ShiftOf(masks.first)) & masks.first;
    }
    return result;
}

bool IsDxt(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

// True when the level was copied whole: both locked, same size, both layouts known.
bool CopyLevelColour(IDirect3DTexture9* destination, IDirect3DTexture9* source, UINT level)
{
    D3DSURFACE_DESC to, from;
    // The level must exist in both textures; nothing is locked yet, so this exit has nothing to
    // undo.
    if (FAILED(destination->GetLevelDesc(level, &to)) || FAILED(source->GetLevelDesc(level, &from)))
        return false;
    D3DLOCKED_RECT toRect, fromRect;
    // The destination is locked for reading and writing, since its alpha is read back and kept
    // with the new colour.
    if (FAILED(destination->LockRect(level, &toRect, nullptr, 0)))
    {
        g_Log.Failed("to lock destination texture!\n");
        return false;
    }
    if (FAILED(source->LockRect(level, &fromRect, nullptr, D3DLOCK_READONLY)))
    {
        g_Log.Failed("to lock source texture!\n");
        // The destination is already locked at this point and must be unlocked before leaving.
        destination->UnlockRect(level);
        return false;
    }
    const PixelLayout toLayout = ColourLayoutOf(to.Format);
    const PixelLayout fromLayout = ColourLayoutOf(from.Format);
    const bool known = toLayout.bits != 0 && fromLayout.bits != 0;
    // When sizes differ, the shared top left area is still copied without scaling, and the
    // function then returns false. The caller may thus find changed pixels after a failure.
    const UINT height = std::min(to.Height, from.Height);
    const UINT width = std::min(to.Width, from.Width);
    for (UINT y = 0; known && y < height; ++y)
    {
        BYTE* toRow = static_cast<BYTE*>(toRect.pBits) + y * toRect.Pitch;
        const BYTE* fromRow = static_cast<const BYTE*>(fromRect.pBits) + y * fromRect.Pitch;
        for (UINT x = 0; x < width; ++x)
        {
            const DWORD pixel = CopyColour(ReadPixel(toRow, x, toLayout.bits), toLayout,
                                           ReadPixel(fromRow, x, fromLayout.bits), fromLayout);
            WritePixel(toRow, x, toLayout.bits, pixel);
        }
    }
    source->UnlockRect(level);
    destination->UnlockRect(level);
    return known && to.Width == from.Width && to.Height == from.Height;
}

// Guards the downcast: a frame list holds base pointers, and a null or a cube texture gives null
// here instead of a wrongly typed pointer.
IDirect3DTexture9* AsTexture(IDirect3DBaseTexture9* texture)
{
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return nullptr;
    return static_cast<IDirect3DTexture9*>(texture);
}

// ---- Image bytes ----

// The bytes of one image: the pack's own, else a file of the main storage, which is released
// and closed when this goes.
class ImageBytes
{
public:
    ImageBytes(const std::string& name, const TextureImageTable& images)
    {
        const auto found = images.find(name);
        // A pack entry wins even when its data is empty; storage is tried if the name is absent or
        // its entry is null. The bytes are borrowed from the table, so the table must outlive this
        // object.
        if (found != images.end() && found->second)
        {
            data = found->second->data().data();
            length = static_cast<UINT>(found->second->data().size());
            return;
        }
        Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
        // When the file cannot be opened, data stays null, which the loader reports as an image
        // not found.
        file = storage.Open(name.c_str());
        if (!file)
            return;
        length = file->GetSize();
        data = file->GetData(static_cast<int32_t>(length));
    }
    ~ImageBytes()
    {
        // A null file means the bytes came from the pack or nothing was opened, so there is
        // nothing to give back.
        if (!file)
            return;
        file->ReleaseData();
        Storage::CMainStorage::GetInstance().Close(file);
    }
    // A copy would release and close the same file twice.
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    const void* data = nullptr;
    UINT length = 0;

private:
    Storage::IStorageFile* file = nullptr;
};

// Each non-null entry owns one reference, taken in RegisterNamedCubeTexture. Nothing is released
// at process exit, so the references last until an entry is replaced or ClearNamedCubeTextures
// runs.
std::unordered_map<std::string, IDirect3DCubeTexture9*>& CubeRegistry()
{
    // Never destroyed: it lives as long as the process.
    static auto* s_Registry = new std::unordered_map<std::string, IDirect3DCubeTexture9*>();
    return *s_Registry;
}
} // namespace

// ---- Format support ----

bool IsTextureFormatSupported(D3DFORMAT format, bool refresh)
{
    // The Direct3D object and the display format are kept between calls, so ordinary checks need
    // no device query.
    static IDirect3D9* s_pD3D = nullptr;
    static D3DFORMAT s_DisplayFormat = D3DFMT_UNKNOWN;
    if (!s_pD3D || refresh)
    {
        IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
        IDirect3D9* d3d = nullptr;
        // Without a device the answer is "not supported" and the values fetched earlier stay for
        // later calls.
        if (!device || FAILED(device->GetDirect3D(&d3d)) || !d3d)
            return false;
        // GetDirect3D hands over a reference that the static now keeps, so the previous one is
        // released before it is replaced.
        if (s_pD3D)
            s_pD3D->Release();
        s_pD3D = d3d;
        D3DDISPLAYMODE mode = {};
        // If the mode cannot be read, the display format from the last successful fetch stays in
        // use.
        if (SUCCEEDED(s_pD3D->GetAdapterDisplayMode(0, &mode)))
            s_DisplayFormat = mode.Format;
    }
    return SUCCEEDED(
        s_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, s_DisplayFormat, 0, D3DRTYPE_TEXTURE, format));
}

// An R5G6B5 display prefers 16-bit formats and turns to A8R8G8B8 last; other displays start with
// A8R8G8B8. All the candidates have an alpha field, which AlphaMap needs for alpha made from
// brightness.
D3DFORMAT ChooseAlphaTextureFormat()
{
    if (DisplayFormat() == D3DFMT_R5G6B5)
        return FirstSupported({D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8}, false);
    return FirstSupported({D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A4R4G4B4}, false);
}

// Unlike the alpha choice, X8R8G8B8 comes first on both kinds of display. The R5G6B5 branch also
// fetches the adapter again before its first check.
D3DFORMAT ChooseOpaqueTextureFormat()
{
    if (DisplayFormat() == D3DFMT_R5G6B5)
        return FirstSupported({D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2},
                              true);
    return FirstSupported(
        {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2}, false);
}

// ---- Alpha and colour ----

void MakeAlphaFromColor(IDirect3DTexture9* texture, bool threshold)
{
    if (!texture)
        return;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc)))
        {
            LOG_ERROR_LINE();
            continue;
        }
        const PixelLayout layout = AlphaLayoutOf(desc.Format);
        // The levels of a texture share one format, so an unknown one ends the whole run, while a
        // level that cannot be described or locked is skipped alone.
        if (layout.bits == 0)
        {
            LOG_ERROR_LINE();
            return;
        }
        // No alpha field, or 8-bit pixels that are alpha only: nothing to make.
        if (!layout.alpha || layout.bits == 8)
            continue;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)))
        {
            LOG_ERROR_LINE();
            continue;
        }
        WriteAlphaFromBrightness(locked, desc, layout, threshold);
        texture->UnlockRect(level);
    }
}

// Copies colour level by level and leaves the destination's alpha alone. Levels are matched by
// index and never rescaled.
bool CopyTextureColour(IDirect3DTexture9* destination, IDirect3DTexture9* source)
{
    if (!destination || !source)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(source->GetLevelDesc(0, &desc)))
        return false;
    // Compressed blocks have no single pixels to read. A DXT destination is not tested here, but
    // ColourLayoutOf does not know it, so each of its levels reports failure.
    if (IsDxt(desc.Format))
    {
        g_Log.Failed("to read info from DXT texture!\n");
        return false;
    }
    const DWORD toLevels = destination->GetLevelCount();
    const DWORD fromLevels = source->GetLevelCount();
    bool allCopied = true;
    // The copy stands before the && so that later levels are still copied after one has failed.
    for (DWORD level = 0; level < std::min(toLevels, fromLevels); ++level)
        allCopied = CopyLevelColour(destination, source, level) && allCopied;
    // With 9 levels against 1, the first level is copied and the result is still false.
    return allCopied && toLevels == fromLevels;
}

void Map::CombineTextures(const Map* diffuse)
{
    // Frames pair up by index, so the counts must match. A frame that failed to load is not added
    // to its map, which can make them differ and leave both maps as they are.
    if (!diffuse || textures.empty() || textures.size() != diffuse->textures.size())
        return;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        IDirect3DTexture9* alpha = AsTexture(textures[i]);
        IDirect3DTexture9* colour = AsTexture(diffuse->textures[i]);
        // A pair that fails is logged and the loop goes on to the next frame.
        if (CopyTextureColour(alpha, colour))
            continue;
        g_Log.Print("Can't combine two textures: '%s' and '%s'. ", name.c_str(),
                    diffuse->name.c_str());
        // Both descriptions are fetched again just to name the likely cause in the log: unequal
        // level counts or unequal sizes.
        D3DSURFACE_DESC a = {}, c = {};
        if (alpha && colour && SUCCEEDED(alpha->GetLevelDesc(0, &a)) &&
            SUCCEEDED(colour->GetLevelDesc(0, &c)))
        {
            if (alpha->GetLevelCount() != colour->GetLevelCount())
                g_Log.Print("There are have different mipmap levels: %u and %u. ",
                            unsigned(alpha->GetLevelCount()), unsigned(colour->GetLevelCount()));
            if (a.Width != c.Width || a.Height != c.Height)
                g_Log.Print("There are have different sizes: (%u, %u) and (%u, %u).",
                            unsigned(a.Width), unsigned(a.Height), unsigned(c.Width),
                            unsigned(c.Height));
        }
        g_Log.Print("\n");
    }
}

// ---- Named cube textures ----

IDirect3DCubeTexture9* GetNamedCubeTexture(const std::string& name)
{
    const auto& registry = CubeRegistry();
    const auto found = registry.find(name);
    // No reference is added for the caller; the pointer stays good as long as the registry or
    // another owner keeps the cube. An entry registered as null reads the same as a missing one.
    return found == registry.end() ? nullptr : found->second;
}

void RegisterNamedCubeTexture(const std::string& name, IDirect3DCubeTexture9* cube)
{
    IDirect3DCubeTexture9*& entry = CubeRegistry()[name];
    // The new reference is taken before the old one is dropped, so registering the same cube again
    // cannot destroy it in between.
    if (cube)
        cube->AddRef();
    if (entry)
        entry->Release();
    entry = cube;
}

// Gives up the registry's references; a cube that a map still holds a reference to lives on.
void ClearNamedCubeTextures()
{
    for (auto& entry : CubeRegistry())
    {
        if (entry.second)
            entry.second->Release();
    }
    CubeRegistry().clear();
}

// ---- Loading a map ----

void Map::LoadTexture(const ScenePack::TextureMap& textureMap, const TextureImageTable& images,
                      IDirect3DDevice9* device, TextureCache& cache, const std::string& keyPrefix)
{
    changed = true;
    const int count = textureMap.texture_size();
    // The first image names the whole map. It must be set before the loop, because environment
    // maps use it as their registry key while loading.
    name = count > 0 ? textureMap.texture(0) : std::string("Unloaded");
    addressModes = static_cast<uint16_t>(textureMap.addressmodes());
    // Bits 2-3 hold the U mode and bits 4-5 the V mode, each one less than the Direct3D value. For
    // 0x24, U is 1 + 1 = 2 (mirror) and V is 2 + 1 = 3 (clamp).
    addressU = static_cast<D3DTEXTUREADDRESS>(((addressModes >> 2) & 3) + 1);
    addressV = static_cast<D3DTEXTUREADDRESS>(((addressModes >> 4) & 3) + 1);
    texCoordIndex = static_cast<uint16_t>(textureMap.texcoordchannel());
    const int typeId = GetTypeId();
    const int32_t packWidth = textureMap.width();
    for (int i = 0; i < count; ++i)
    {
        const std::string& imageName = textureMap.texture(i);
        const std::string key = keyPrefix + imageName;
        // Negative sizes become 0 before the cast, which would otherwise turn them into huge ones.
        UINT width = static_cast<UINT>(std::max(0, packWidth));
        UINT height = static_cast<UINT>(std::max(0, textureMap.height()));
        if (s_pTextureSizeModifier)
            s_pTextureSizeModifier->ModifySize(imageName, width, height);

        // The kind is part of the key because the same image may get another format or made alpha
        // in another kind. A null entry counts as a miss.
        const auto cached = cache.find({key, typeId});
        if (cached != cache.end() && cached->second)
        {
            AddTexture(cached->second);
            // Tells DiffuseAlphaMap::LoadTexture that this texture came from the cache, colours
            // included. The flag is set anew for each frame, so the last frame decides its final
            // value.
            loadedNow = false;
        }
        else
        {
            TextureRequest request;
            request.width = width;
            request.height = height;
            request.name = imageName;
            request.frameCount = count;
            request.frameIndex = i;
            // Compares the pack's width before the size modifier with the width after it, so that
            // file levels larger than wanted can be cut off.
            request.mipSkip = ComputeMipSkip(packWidth, width);
            loadedNow = true;
            // Lives until the end of this block, which keeps the bytes valid throughout
            // CreateTexture.
            ImageBytes bytes(imageName, images);
            IDirect3DBaseTexture9* texture = nullptr;
            std::string fault;
            // The checks run from missing to empty to a faulty header, so the header reader and
            // D3DX see neither a null pointer nor an empty image. A failed frame is logged and the
            // remaining frames still load.
            if (!bytes.data)
                g_Log.Failed("to find and load texture: %s\n", imageName.c_str());
            else if (bytes.length == 0)
                g_Log.Print("Error loading texture %s: the image is empty\n", imageName.c_str());
            else if (!(fault = ImageHeader::SizeFault(bytes.data, bytes.length)).empty())
                g_Log.Print("Error loading texture %s: %s\n", imageName.c_str(), fault.c_str());
            else
                texture = CreateTexture(device, bytes.data, bytes.length, request);
            // A null is not cached or added; it may be a failure or an environment map that put
            // its image into the cube.
            if (texture)
            {
                cache[{key, typeId}] = texture;
                AddTexture(texture);
            }
        }
        // An environment map whose first name is a registered cube shares it and loads no more.
        if (i == 0 && (typeId == kMapEnvironment || typeId == kMapSpecular) && AdoptNamedCube(key))
            break;
    }
}

// Serves images of other types too, for which the DDS steps are passed over. The caller receives
// the texture, or null after the reason was logged.
IDirect3DTexture9* Map::LoadDdsTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                       const TextureRequest& request, int mipLevels,
                                       D3DFORMAT format)
{
    const void* image = bytes;
    // Declared outside the DDS branch because image may point into it for both creation attempts.
    std::vector<BYTE> cut;
    if (IsDds(bytes, length))
    {
        if (length < kDdsHeaderSize)
        {
            g_Log.Print("Error loading texture %s: the DDS header is cut short (%u of 128 bytes)\n",
                        request.name.c_str(), unsigned(length));
            return nullptr;
        }
        // Levels are cut before D3DX sees the file; if nothing can be dropped, the original bytes
        // are used.
        if (request.mipSkip > 0 &&
            CutDxtMipLevels(static_cast<const BYTE*>(bytes), length, request.mipSkip, cut))
        {
            image = cut.data();
            length = static_cast<UINT>(cut.size());
        }
    }
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = CreateFromMemory(device, image, length, request.width, request.height, mipLevels,
                                  format, &texture);
    if (SUCCEEDED(hr))
    {
        CountLoaded(texture);
        return texture;
    }
    g_Log.Print("Error loading texture %s: %s\n", request.name.c_str(), DXErrorName(hr));
    // The second try is for requests with a side of 2048 or more: 4096x1024 is tried again as
    // 2048x512, while 1024x1024 fails at once.
    if (request.width <= 2047 && request.height <= 2047)
        return nullptr;
    texture = nullptr;
    hr = CreateFromMemory(device, image, length, request.width >> 1, request.height >> 1, mipLevels,
                          format, &texture);
    g_Log.Print("Trying to load half sized texture: %s\n", SUCCEEDED(hr) ? "SUCCEEDED" : "FAILED");
    if (FAILED(hr))
    {
        g_Log.Error("%s\n", DXErrorName(hr));
        return nullptr;
    }
    CountLoaded(texture);
    return texture;
}

// ---- The kinds ----

IDirect3DBaseTexture9* DiffuseMap::CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                                 UINT length, const TextureRequest& request)
{
    const std::string extension = FirstDotExtension(request.name);
    // A DDS file keeps its stored format, PNG and TGA get one with alpha, and other images an
    // opaque one.
    D3DFORMAT format;
    if (extension == ".dds")
        format = D3DFMT_UNKNOWN;
    else if (extension == ".png" || extension == ".tga")
        format = ChooseAlphaTextureFormat();
    else
        format = ChooseOpaqueTextureFormat();
    return LoadDdsTexture(device, bytes, length, request, s_MipLevels[MIP_DIFFUSE], format);
}

IDirect3DBaseTexture9* DiffuseAlphaMap::CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                                      UINT length, const TextureRequest& request)
{
    const D3DFORMAT format =
        EndsWithDds(request.name) ? D3DFMT_UNKNOWN : ChooseDiffuseAlphaFormat();
    IDirect3DTexture9* texture =
        LoadDdsTexture(device, bytes, length, request, s_MipLevels[MIP_DIFFUSE_ALPHA], format);
    // An image without its own alpha gets it from brightness. Bit 0 of the address modes selects
    // the hard threshold; LoadTexture has stored it before this call.
    if (texture && !CarriesAlpha(FirstDotExtension(request.name)))
        MakeAlphaFromColor(texture, (addressModes & 1) != 0);
    return texture;
}

void DiffuseAlphaMap::LoadTexture(const ScenePack::TextureMap& textureMap,
                                  const TextureImageTable& images, IDirect3DDevice9* device,
                                  TextureCache& cache, const Map* diffuse)
{
    if (!diffuse)
    {
        Map::LoadTexture(textureMap, images, device, cache);
        return;
    }
    // The diffuse name goes into the cache key because the finished texture holds that map's
    // colours: "wall.jpg" and "holes.jpg" give "wall.jpgholes.jpg", apart from the same holes over
    // another wall.
    Map::LoadTexture(textureMap, images, device, cache, diffuse->name);
    // A texture from the cache was combined when it was first loaded, so the copy is not repeated.
    if (loadedNow)
        CombineTextures(diffuse);
}

IDirect3DBaseTexture9* AlphaMap::CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                               UINT length, const TextureRequest& request)
{
    const D3DFORMAT format =
        EndsWithDds(request.name) ? D3DFMT_UNKNOWN : ChooseAlphaTextureFormat();
    IDirect3DTexture9* texture =
        LoadDdsTexture(device, bytes, length, request, s_MipLevels[MIP_ALPHA], format);
    // The alpha here is graded, never cut at a threshold as DiffuseAlphaMap may do.
    if (texture && !CarriesAlpha(FirstDotExtension(request.name)))
        MakeAlphaFromColor(texture, false);
    return texture;
}

IDirect3DBaseTexture9* LightMap::CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                               UINT length, const TextureRequest& request)
{
    // Light maps are used for their colour, so no alpha is made from brightness even if the chosen
    // format has an alpha field.
    const D3DFORMAT format =
        FirstDotExtension(request.name) == ".dds" ? D3DFMT_UNKNOWN : ChooseLightFormat();
    return LoadDdsTexture(device, bytes, length, request, s_MipLevels[MIP_LIGHT], format);
}

// ---- Environment maps ----

IDirect3DBaseTexture9* EnvironmentMap::CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                                     UINT length, const TextureRequest& request)
{
    std::string extension = FirstDotExtension(request.name);
    if (!extension.empty())
        extension.erase(0, 1);
    // Upper case makes ".dds" and ".DDS" equal here; the cast to unsigned char keeps toupper
    // within its allowed range for characters above 127.
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != "DDS")
        return CreateFaceTexture(device, bytes, length, request);

    // A whole cube in one file: no frame, the cube is found in the registry afterwards. A cube
    // another map already made from this file is shared rather than made twice.
    if (AdoptNamedCube(name))
        return nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    const HRESULT hr = D3DXCreateCubeTextureFromFileInMemory(device, bytes, length, &cube);
    if (SUCCEEDED(hr) && cube)
        VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(
            DXUtil::GetCubeTextureMemorySize(cube));
    else
        g_Log.Print("Error loading texture %s: %s\n", request.name.c_str(),
                    DXErrorName(FAILED(hr) ? hr : E_FAIL));
    // On failure this passes null on, and the registration below then stores null under the name,
    // replacing an earlier entry.
    SetCubeTexture(cube);
    // Drops the reference that creation returned; from here on the cube is reached through
    // cubeTexture.
    if (cube)
        cube->Release();
    RegisterNamedCubeTexture(name, cubeTexture);
    return nullptr;
}

// Called once per frame, in order. The cube is made at the first frame that needs it and
// registered after its last face, so other maps cannot pick up a half-filled one by name.
IDirect3DBaseTexture9* EnvironmentMap::CreateFaceTexture(IDirect3DDevice9* device,
                                                         const void* bytes, UINT length,
                                                         const TextureRequest& request)
{
    // Set after the sixth face and also when the cube could not be made, so later frames neither
    // reload faces nor retry.
    if (cubeComplete)
        return nullptr;
    // With six names, frame 0 is both the picture and face 0. With seven, frame 0 is the picture
    // alone and frames 1 to 6 become faces 0 to 5.
    const int faceOffset = request.frameCount > 6 ? 1 : 0;
    const D3DFORMAT format = ChooseOpaqueTextureFormat();
    IDirect3DTexture9* picture = nullptr;
    if (request.frameIndex == 0)
    {
        picture = CreatePicture(device, bytes, length, request, format);
        // With seven names the first is only the sphere-map picture.
        if (faceOffset == 1)
            return picture;
    }
    // The picture is still the map's frame when the cube cannot be made.
    if (!cubeTexture && !CreateEmptyCube(device, request.width, format))
        return picture;
    const int face = request.frameIndex - faceOffset;
    if (face < 0 || face > 5)
        return picture;
    LoadFace(bytes, length, face);
    if (face == 5)
    {
        // Reaching face 5 completes the cube even if a face failed to load; LoadFace only logs
        // that.
        cubeComplete = true;
        RegisterNamedCubeTexture(name, cubeTexture);
    }
    return picture;
}

// Made with a single mip level and without the DDS level cutting or half-size retry of
// LoadDdsTexture.
IDirect3DTexture9* EnvironmentMap::CreatePicture(IDirect3DDevice9* device, const void* bytes,
                                                 UINT length, const TextureRequest& request,
                                                 D3DFORMAT format)
{
    IDirect3DTexture9* picture = nullptr;
    const HRESULT hr =
        CreateFromMemory(device, bytes, length, request.width, request.height, 1, format, &picture);
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        g_Log.Print("Error creating EnvironmentMap %s: %s\n", request.name.c_str(),
                    DXErrorName(hr));
        return nullptr;
    }
    CountLoaded(picture);
    return picture;
}

// The faces are square, so the requested width alone gives the edge; there is one mip level, which
// LoadFace fills.
bool EnvironmentMap::CreateEmptyCube(IDirect3DDevice9* device, UINT edge, D3DFORMAT format)
{
    IDirect3DCubeTexture9* cube = nullptr;
    if (FAILED(D3DXCreateCubeTexture(device, edge, 1, 0, format, D3DPOOL_MANAGED, &cube)) || !cube)
    {
        g_Log.Warning("Can't create cube environment map!\n");
        // Marks the work as finished so that the next frames do not repeat the failed creation and
        // its warning.
        cubeComplete = true;
        return false;
    }
    VideoMemoryStatistics::Instance()->AddCreatedTextureMemory(
        DXUtil::GetCubeTextureMemorySize(cube));
    SetCubeTexture(cube);
    cube->Release();
    return true;
}

// Needs an existing cubeTexture. Face numbers follow Direct3D's order +X, -X, +Y, -Y, +Z, -Z, so
// the order of the image names decides where each picture goes.
void EnvironmentMap::LoadFace(const void* bytes, UINT length, int face)
{
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = cubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface);
    // D3DX scales the image to the face when their sizes differ. If no surface was obtained, hr
    // keeps that error for the log below.
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, bytes, length, nullptr,
                                             D3DX_DEFAULT, 0, nullptr);
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        g_Log.Error("%s\n", DXErrorName(hr));
    }
    // GetCubeMapSurface added a reference, which must be returned even when loading the image
    // failed.
    if (surface)
        surface->Release();
}
