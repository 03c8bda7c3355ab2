// The render-state dump: the state names and value texts, the text files and the texture images.
#include "Graphics/RenderStateDump.h"

#include "Graphics/DeviceStateCache.h"

#include <d3dx9.h>
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <vector>

namespace
{
// Turns the live Direct3D device state into readable text and bitmaps with the help of two lists,
// one for render states and one for texture stage states, that pair a state number with a name and
// a way to print its value. The dump functions walk these lists, read each state from the device
// and pass the raw DWORD to a shared formatter. The public name and format functions search the
// same lists, so their answers agree with the dumped files. DumpRenderState is the way in: it
// tests for a device, creates the directory and then runs the steps one after another.
struct NamedValue
{
    DWORD value;
    const char* text;
};
// Searched by value and not indexed, because some of the numberings have gaps, such as the jump
// from 3 to 255 in kVertexBlends.
typedef std::vector<NamedValue> ValueTable;

// Chooses how FormatEntryValue reads the raw DWORD: as a truth value, as hexadecimal digits, as
// the bits of a float, or as a key into a value table.
enum class ValueKind
{
    Bool,
    Hex,
    Float,
    Named
};

// One line of a dump. An entry of kind Named must carry a table, since FormatEntryValue
// dereferences the pointer without a test; the other kinds leave it null.
struct StateEntry
{
    // A plain DWORD so that one struct serves both Direct3D enumerations. Their numbers overlap: 7
    // is ZEnable among the render states and BumpenvMat00 among the stage states, so a number
    // means nothing without its list.
    DWORD state;
    const char* name;
    ValueKind kind;
    const ValueTable* values; // for ValueKind::Named
};

// The keys of these tables are the numbers of the Direct3D enumerations. The tables are filled
// during static initialisation, so a lookup made from another file's static constructor may find
// them still empty.
const ValueTable kFillModes = {{1, "Point"}, {2, "WireFrame"}, {3, "Solid"}};
const ValueTable kShadeModes = {{1, "Flat"}, {2, "Gouraud"}, {3, "Phong"}};
// Serves both SrcBlend and DestBlend. A factor above 13 is not listed and prints as empty text.
const ValueTable kBlends = {{1, "Zero"},
                            {2, "One"},
                            {3, "SrcColor"},
                            {4, "InvSrcColor"},
                            {5, "SrcAlpha"},
                            {6, "InvSrcAlpha"},
                            {7, "DestAlpha"},
                            {8, "InvDestAlpha"},
                            {9, "DestColor"},
                            {10, "InvDestColor"},
                            {11, "SrcAlphaSat"},
                            {12, "BothSrcAlpha"},
                            {13, "BothInvSrcAlpha"}};
// Direct3D numbers these by winding: 2 culls clockwise faces and 3 counter-clockwise ones. The
// texts take clockwise as the front.
const ValueTable kCullModes = {{1, "None"}, {2, "Front"}, {3, "Back"}};
// Shared by the depth, alpha and stencil tests, which use the same comparison numbers.
const ValueTable kCompares = {{1, "Never"},        {2, "Less"},    {3, "Equal"},
                              {4, "LessEqual"},    {5, "Greater"}, {6, "NotEqual"},
                              {7, "GreaterEqual"}, {8, "Always"}};
const ValueTable kFogModes = {{0, "None"}, {1, "Exp"}, {2, "Exp2"}, {3, "Linear"}};
const ValueTable kStencilOps = {{1, "Keep"},    {2, "Zero"},   {3, "Replace"}, {4, "IncrSat"},
                                {5, "DecrSat"}, {6, "Invert"}, {7, "Incr"},    {8, "Decr"}};
const ValueTable kMaterialSources = {{0, "Material"}, {1, "Diffuse"}, {2, "Specular"}};
// The last two keys lie far from the rest: 255 stands for tweening and 256 for a single matrix
// with no weights.
const ValueTable kVertexBlends = {{0, "Disable"},  {1, "1Weights"},   {2, "2Weights"},
                                  {3, "3Weights"}, {255, "Tweening"}, {256, "0Weights"}};
const ValueTable kPatchEdgeStyles = {{0, "Discrete"}, {1, "Continuous"}};
const ValueTable kBlendOps = {
    {1, "Add"}, {2, "Subtract"}, {3, "RevSubtract"}, {4, "Min"}, {5, "Max"}};

const ValueTable kTextureOps = {{1, "Disable"},
                                {2, "SelectArg1"},
                                {3, "SelectArg2"},
                                {4, "Modulate"},
                                {5, "Modulate2x"},
                                {6, "Modulate4x"},
                                {7, "Add"},
                                {8, "AddSigned"},
                                {9, "AddSigned2x"},
                                {10, "Subtract"},
                                {11, "AddSmooth"},
                                {12, "BlendDiffuseAlpha"},
                                {13, "BlendTextureAlpha"},
                                {14, "BlendFactorAlpha"},
                                {15, "BlendTextureAlphaPM"},
                                {16, "BlendCurrentAlpha"},
                                {17, "Premodulate"},
                                {18, "ModulateAlpha_AddColor"},
                                {19, "ModulateColor_AddAlpha"},
                                {20, "ModulateInvAlpha_AddColor"},
                                {21, "ModulateInvColor_AddAlpha"},
                                {22, "BumpenvMap"},
                                {23, "BumpenvMapLuminance"},
                                {24, "DotProduct3"},
                                {25, "MultiplyAdd"},
                                {26, "Lerp"}};
// Looked up by the whole value: an argument with a modifier is not listed.
const ValueTable kArguments = {{0, "Diffuse"},     {1, "Current"},     {2, "Texture"},
                               {3, "TFactor"},     {4, "Specular"},    {5, "Temp"},
                               {15, "SelectMask"}, {16, "Complement"}, {32, "AlphaReplicate"}};
// Matched by the whole value, like the arguments: Count3 combined with Projected is 3 + 256 = 259,
// which is not listed and prints as empty text.
const ValueTable kTransformFlags = {{0, "Disable"}, {1, "Count1"}, {2, "Count2"},
                                    {3, "Count3"},  {4, "Count4"}, {256, "Projected"}};

// In file order; DepthBias stands between FogDensity and RangeFogEnable.
const std::vector<StateEntry> kRenderStates = {
    {D3DRS_ZENABLE, "ZEnable", ValueKind::Bool, nullptr},
    {D3DRS_FILLMODE, "FillMode", ValueKind::Named, &kFillModes},
    {D3DRS_SHADEMODE, "ShadeMode", ValueKind::Named, &kShadeModes},
    {D3DRS_ZWRITEENABLE, "ZWriteEnable", ValueKind::Bool, nullptr},
    {D3DRS_ALPHATESTENABLE, "AlphaTestEnable", ValueKind::Bool, nullptr},
    {D3DRS_LASTPIXEL, "LastPixel", ValueKind::Bool, nullptr},
    {D3DRS_SRCBLEND, "SrcBlend", ValueKind::Named, &kBlends},
    {D3DRS_DESTBLEND, "DestBlend", ValueKind::Named, &kBlends},
    {D3DRS_CULLMODE, "CullMode", ValueKind::Named, &kCullModes},
    {D3DRS_ZFUNC, "ZFunc", ValueKind::Named, &kCompares},
    {D3DRS_ALPHAREF, "AlphaRef", ValueKind::Hex, nullptr},
    {D3DRS_ALPHAFUNC, "AlphaFunc", ValueKind::Named, &kCompares},
    {D3DRS_DITHERENABLE, "DitherEnable", ValueKind::Bool, nullptr},
    {D3DRS_ALPHABLENDENABLE, "AlphaBlendEnable", ValueKind::Bool, nullptr},
    {D3DRS_FOGENABLE, "FogEnable", ValueKind::Bool, nullptr},
    {D3DRS_SPECULARENABLE, "SpecularEnable", ValueKind::Bool, nullptr},
    {D3DRS_FOGCOLOR, "FogColor", ValueKind::Hex, nullptr},
    {D3DRS_FOGTABLEMODE, "FogTableMode", ValueKind::Named, &kFogModes},
    {D3DRS_FOGSTART, "FogStart", ValueKind::Float, nullptr},
    {D3DRS_FOGEND, "FogEnd", ValueKind::Float, nullptr},
    {D3DRS_FOGDENSITY, "FogDensity", ValueKind::Float, nullptr},
    {D3DRS_DEPTHBIAS, "DepthBias", ValueKind::Hex, nullptr},
    {D3DRS_RANGEFOGENABLE, "RangeFogEnable", ValueKind::Bool, nullptr},
    {D3DRS_STENCILENABLE, "StencilEnable", ValueKind::Bool, nullptr},
    {D3DRS_STENCILFAIL, "StencilFail", ValueKind::Named, &kStencilOps},
    {D3DRS_STENCILZFAIL, "StencilZFail", ValueKind::Named, &kStencilOps},
    {D3DRS_STENCILPASS, "StencilPass", ValueKind::Named, &kStencilOps},
    {D3DRS_STENCILFUNC, "StencilFunc", ValueKind::Named, &kCompares},
    {D3DRS_STENCILREF, "StencilRef", ValueKind::Hex, nullptr},
    {D3DRS_STENCILMASK, "StencilMask", ValueKind::Hex, nullptr},
    {D3DRS_STENCILWRITEMASK, "StencilWriteMask", ValueKind::Hex, nullptr},
    {D3DRS_TEXTUREFACTOR, "TextureFactor", ValueKind::Hex, nullptr},
    {D3DRS_WRAP0, "Wrap0", ValueKind::Hex, nullptr},
    {D3DRS_WRAP1, "Wrap1", ValueKind::Hex, nullptr},
    {D3DRS_WRAP2, "Wrap2", ValueKind::Hex, nullptr},
    {D3DRS_WRAP3, "Wrap3", ValueKind::Hex, nullptr},
    {D3DRS_WRAP4, "Wrap4", ValueKind::Hex, nullptr},
    {D3DRS_WRAP5, "Wrap5", ValueKind::Hex, nullptr},
    {D3DRS_WRAP6, "Wrap6", ValueKind::Hex, nullptr},
    {D3DRS_WRAP7, "Wrap7", ValueKind::Hex, nullptr},
    {D3DRS_CLIPPING, "Clipping", ValueKind::Bool, nullptr},
    {D3DRS_LIGHTING, "Lighting", ValueKind::Bool, nullptr},
    {D3DRS_AMBIENT, "Ambient", ValueKind::Hex, nullptr},
    {D3DRS_FOGVERTEXMODE, "FogVertexMode", ValueKind::Named, &kFogModes},
    {D3DRS_COLORVERTEX, "ColorVertex", ValueKind::Bool, nullptr},
    {D3DRS_LOCALVIEWER, "LocalViewer", ValueKind::Bool, nullptr},
    {D3DRS_NORMALIZENORMALS, "NormalizeNormals", ValueKind::Bool, nullptr},
    {D3DRS_DIFFUSEMATERIALSOURCE, "DiffuseMaterialSource", ValueKind::Named, &kMaterialSources},
    {D3DRS_SPECULARMATERIALSOURCE, "SpecularMaterialSource", ValueKind::Named, &kMaterialSources},
    {D3DRS_AMBIENTMATERIALSOURCE, "AmbientMaterialSource", ValueKind::Named, &kMaterialSources},
    {D3DRS_EMISSIVEMATERIALSOURCE, "EmissiveMaterialSource", ValueKind::Named, &kMaterialSources},
    {D3DRS_VERTEXBLEND, "VertexBlend", ValueKind::Named, &kVertexBlends},
    {D3DRS_CLIPPLANEENABLE, "ClipPlaneEnable", ValueKind::Bool, nullptr},
    {D3DRS_POINTSIZE, "PointSize", ValueKind::Float, nullptr},
    {D3DRS_POINTSIZE_MIN, "PointSizeMin", ValueKind::Float, nullptr},
    {D3DRS_POINTSPRITEENABLE, "PointSpriteEnable", ValueKind::Bool, nullptr},
    {D3DRS_POINTSCALEENABLE, "PointScaleEnable", ValueKind::Bool, nullptr},
    {D3DRS_POINTSCALE_A, "PointScaleA", ValueKind::Float, nullptr},
    {D3DRS_POINTSCALE_B, "PointScaleB", ValueKind::Float, nullptr},
    {D3DRS_POINTSCALE_C, "PointScaleC", ValueKind::Float, nullptr},
    {D3DRS_MULTISAMPLEANTIALIAS, "MultisampleAntialias", ValueKind::Bool, nullptr},
    {D3DRS_MULTISAMPLEMASK, "MustisampleMask", ValueKind::Hex, nullptr},
    {D3DRS_PATCHEDGESTYLE, "PatchEdgeStyle", ValueKind::Named, &kPatchEdgeStyles},
    {D3DRS_DEBUGMONITORTOKEN, "DebugMonitorToken", ValueKind::Bool, nullptr},
    {D3DRS_POINTSIZE_MAX, "PointSizeMax", ValueKind::Float, nullptr},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, "IndexedVertexBlendEnable", ValueKind::Bool, nullptr},
    {D3DRS_COLORWRITEENABLE, "ColorWriteEnable", ValueKind::Bool, nullptr},
    {D3DRS_TWEENFACTOR, "TweenFactor", ValueKind::Float, nullptr},
    {D3DRS_BLENDOP, "BlendOp", ValueKind::Named, &kBlendOps},
};

// The order here is the order of the lines under each stage in the file. A state left out of this
// list gets no line, no name and no value text.
const std::vector<StateEntry> kStageStates = {
    {D3DTSS_COLOROP, "ColorOp", ValueKind::Named, &kTextureOps},
    {D3DTSS_COLORARG1, "ColorArg1", ValueKind::Named, &kArguments},
    {D3DTSS_COLORARG2, "ColorArg2", ValueKind::Named, &kArguments},
    {D3DTSS_ALPHAOP, "AlphaOp", ValueKind::Named, &kTextureOps},
    {D3DTSS_ALPHAARG1, "AlphaArg1", ValueKind::Named, &kArguments},
    {D3DTSS_ALPHAARG2, "AlphaArg2", ValueKind::Named, &kArguments},
    {D3DTSS_BUMPENVMAT00, "BumpenvMat00", ValueKind::Float, nullptr},
    {D3DTSS_BUMPENVMAT01, "BumpenvMat01", ValueKind::Float, nullptr},
    {D3DTSS_BUMPENVMAT10, "BumpenvMat10", ValueKind::Float, nullptr},
    {D3DTSS_BUMPENVMAT11, "BumpenvMat11", ValueKind::Float, nullptr},
    {D3DTSS_TEXCOORDINDEX, "TexcoordIndex", ValueKind::Hex, nullptr},
    {D3DTSS_BUMPENVLSCALE, "BumpenvScale", ValueKind::Float, nullptr},
    {D3DTSS_BUMPENVLOFFSET, "BumpenvLoffSet", ValueKind::Float, nullptr},
    {D3DTSS_TEXTURETRANSFORMFLAGS, "TextureTransformFlags", ValueKind::Named, &kTransformFlags},
    {D3DTSS_COLORARG0, "ColorArg0", ValueKind::Named, &kArguments},
    {D3DTSS_ALPHAARG0, "AlphaArg0", ValueKind::Named, &kArguments},
    {D3DTSS_RESULTARG, "ResultArg", ValueKind::Named, &kArguments},
};

// Indexed by the face number that DumpTextures casts to D3DCUBEMAP_FACES, so the order must stay
// that of the Direct3D enumeration, 0 for PosX to 5 for NegZ.
const char* const kCubeFaces[6] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};

// A linear search that returns the first match. The pointer refers into the list itself, which is
// constant and lives as long as the program, so callers may keep it.
const StateEntry* FindEntry(const std::vector<StateEntry>& entries, DWORD state)
{
    for (const StateEntry& entry : entries)
        if (entry.state == state)
            return &entry;
    return nullptr;
}

// The attribute lets the compiler check the arguments against the format string: the format is
// parameter 1 and the values start at parameter 2.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, and vsnprintf cuts longer text at 127 characters. The longest float
// that %f prints has a sign, 39 digits, a point and 6 decimals, 47 characters in all, so it fits.
// Directory paths are joined outside this function, which keeps them from being cut.
std::string Printed(const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Falls back to the number itself for an unlisted state, so state 0 gives "Undefined: 0".
std::string EntryName(const std::vector<StateEntry>& entries, DWORD state)
{
    const StateEntry* entry = FindEntry(entries, state);
    return entry ? entry->name : Printed("Undefined: %u", static_cast<unsigned>(state));
}

// Finds the state's entry and lets its kind pick the conversion. An empty result means that either
// the state or its value is unlisted, and the caller cannot tell which.
std::string FormatEntryValue(const std::vector<StateEntry>& entries, DWORD state, DWORD value)
{
    const StateEntry* entry = FindEntry(entries, state);
    if (!entry)
        return "";
    switch (entry->kind)
    {
    case ValueKind::Bool:
        // Any non-zero value counts as true, so a ZEnable of 2 prints the same text as 1.
        return value ? "True" : "False";
    case ValueKind::Hex:
        // Padded to eight digits, so that 255 prints as 0x000000ff and a colour keeps its leading
        // zero channels.
        return Printed("0x%08x", static_cast<unsigned>(value));
    case ValueKind::Float:
    {
        float number;
        // Direct3D passes float states as the raw bits of the float in a DWORD. Copying the bytes
        // keeps those bits, so 0x3f800000 prints as 1.000000; a cast would convert the integer and
        // print 1065353216.000000.
        std::memcpy(&number, &value, sizeof(number));
        return Printed("%f", number);
    }
    case ValueKind::Named:
        for (const NamedValue& named : *entry->values)
            if (named.value == value)
                return named.text;
        return "";
    }
    return "";
}

// Joins with one backslash, so "dump" and "Material.txt" give "dump\Material.txt".
std::string InDirectory(const std::string& directory, const char* name)
{
    return directory + "\\" + name;
}

// Asks the cache again on each call and keeps no pointer of its own. Only DumpRenderState tests
// the result for null; the other functions that read through it need an existing device when they
// are called directly.
IDirect3DDevice9* Device()
{
    return DeviceStateCache::Instance()->GetDevice();
}

// Takes over the caller's reference and releases it whether or not the image could be written. A
// null surface, left by a failed fetch, is skipped, so callers need not check theirs.
void SaveSurface(const std::string& path, IDirect3DSurface9* surface)
{
    if (!surface)
        return;
    // The two null arguments stand for the palette and the rectangle, which means the whole
    // surface is saved. A failed save is ignored and costs only this one image.
    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr);
    surface->Release();
}

void DumpMaterial(const std::string& path)
{
    // Zeroed first, so that a failed read prints zeros and not stack contents.
    D3DMATERIAL9 material = {};
    Device()->GetMaterial(&material);
    FILE* file = fopen(path.c_str(), "wt");
    if (!file)
        return;
    // The rows hold references into the material above and copy nothing, so they are valid only
    // while it is in scope. Their order is the order in the file.
    const struct
    {
        const char* label;
        const D3DCOLORVALUE& colour;
    } colours[] = {{"Ambient", material.Ambient},
                   {"Diffuse", material.Diffuse},
                   {"Emissive", material.Emissive},
                   {"Specular", material.Specular}};
    for (const auto& c : colours)
        fprintf(file, "%s: R:%f G:%f B:%f A:%f\n", c.label, c.colour.r, c.colour.g, c.colour.b,
                c.colour.a);
    fprintf(file, "Power: %f\n", material.Power);
    fclose(file);
}

// Shaders are identified by address only, which is enough to tell whether two draws use the same
// one. A null pointer means the fixed-function stage is active.
void DumpShaders(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wt");
    if (!file)
        return;
    IDirect3DVertexShader9* vertexShader = nullptr;
    Device()->GetVertexShader(&vertexShader);
    fprintf(file, "VertexShader: 0x%p\n", static_cast<void*>(vertexShader));
    // The getter added a reference to the shader. Without this release each dump would leave one
    // behind and keep the shader alive.
    if (vertexShader)
        vertexShader->Release();
    IDirect3DPixelShader9* pixelShader = nullptr;
    Device()->GetPixelShader(&pixelShader);
    fprintf(file, "PixelShader: 0x%p\n", static_cast<void*>(pixelShader));
    if (pixelShader)
        pixelShader->Release();
    fclose(file);
}
} // namespace

// Searches the render state list only; a stage state's number passed here would get the name of an
// unrelated render state or the undefined text.
std::string GetRenderStateName(D3DRENDERSTATETYPE state)
{
    return EntryName(kRenderStates, state);
}

std::string GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE state)
{
    return EntryName(kStageStates, state);
}

// The value is the raw DWORD as GetRenderState returns it, with float states still in bit form.
std::string FormatRenderStateValue(D3DRENDERSTATETYPE state, DWORD value)
{
    return FormatEntryValue(kRenderStates, state, value);
}

std::string FormatTextureStageStateValue(D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    return FormatEntryValue(kStageStates, state, value);
}

// Reads 16 consecutive floats, row by row: row 3, column 0 is index 12, where a Direct3D matrix
// keeps its x translation.
void PrintMatrix(FILE* file, const float* values)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            fprintf(file, "%f ", values[row * 4 + column]);
        fprintf(file, "\n");
    }
}

void DumpRenderStates(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wt");
    if (!file)
        return;
    for (const StateEntry& entry : kRenderStates)
    {
        const D3DRENDERSTATETYPE state = static_cast<D3DRENDERSTATETYPE>(entry.state);
        // Reset for each state, so a failed read prints the text for zero and not the value of the
        // state before it. For a table without a zero entry, such as that of ZFunc, that text is
        // empty.
        DWORD value = 0;
        Device()->GetRenderState(state, &value);
        fprintf(file, "%s = %s\n", entry.name, FormatRenderStateValue(state, value).c_str());
    }
    fclose(file);
}

void DumpTextureStageStates(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wt");
    if (!file)
        return;
    // The stage count comes from the state cache, so the dump covers the same stages as the cache
    // does.
    for (unsigned stage = 0; stage < DeviceStateCache::kStages; ++stage)
    {
        fprintf(file, "Stage: %u\n", stage);
        for (const StateEntry& entry : kStageStates)
        {
            const D3DTEXTURESTAGESTATETYPE state =
                static_cast<D3DTEXTURESTAGESTATETYPE>(entry.state);
            // Starts at zero for the same reason as in DumpRenderStates: a failed read must not
            // show the previous state's value.
            DWORD value = 0;
            Device()->GetTextureStageState(stage, state, &value);
            fprintf(file, "\t%s = %s\n", entry.name,
                    FormatTextureStageStateValue(state, value).c_str());
        }
    }
    fclose(file);
}

void DumpMatrices(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wt");
    if (!file)
        return;
    // This step needs the cache but no device, since the transforms come from the cache's own
    // copies.
    const DeviceStateCache& cache = *DeviceStateCache::Instance();
    const struct
    {
        const char* label;
        D3DTRANSFORMSTATETYPE type;
    } transforms[] = {
        {"World", D3DTS_WORLD}, {"View", D3DTS_VIEW}, {"Projections", D3DTS_PROJECTION}};
    for (const auto& t : transforms)
    {
        fprintf(file, "%s:\n", t.label);
        PrintMatrix(file, cache.GetTransform(t.type));
    }
    // The eight texture transforms have consecutive numbers from D3DTS_TEXTURE0 on, so adding the
    // index reaches each one. The labels run from Texture00 to Texture07.
    for (int i = 0; i < 8; ++i)
    {
        fprintf(file, "Texture%02i:\n", i);
        PrintMatrix(file,
                    cache.GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i)));
    }
    fclose(file);
}

// Writes one bitmap for each mip level, and for a cube texture one for each face of each level:
// "Texture_0_2.bmp" is stage 0, level 2, and "Texture_1_NegX_0.bmp" is the NegX face of stage 1.
// Nothing is deleted first, so a reused directory keeps older images whose names are not written
// again.
void DumpTextures(const std::string& directory)
{
    for (DWORD stage = 0; stage < DeviceStateCache::kStages; ++stage)
    {
        IDirect3DBaseTexture9* texture = nullptr;
        // Returning here leaks nothing: this stage gave no texture, and those of the earlier
        // stages were released at the end of their pass.
        if (FAILED(Device()->GetTexture(stage, &texture)) || !texture)
            return;
        const DWORD levels = texture->GetLevelCount();
        // Decides which interface the base pointer may be cast to. A volume texture matches
        // neither branch, so no image is written for it, but it is still released below.
        const D3DRESOURCETYPE type = texture->GetType();
        for (DWORD level = 0; level < levels; ++level)
        {
            if (type == D3DRTYPE_TEXTURE)
            {
                IDirect3DSurface9* surface = nullptr;
                static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &surface);
                SaveSurface(directory +
                                Printed("\\Texture_%u_%u.bmp", unsigned(stage), unsigned(level)),
                            surface);
            }
            else if (type == D3DRTYPE_CUBETEXTURE)
            {
                for (int face = 0; face < 6; ++face)
                {
                    IDirect3DSurface9* surface = nullptr;
                    static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(
                        static_cast<D3DCUBEMAP_FACES>(face), level, &surface);
                    SaveSurface(directory + Printed("\\Texture_%u_%s_%u.bmp", unsigned(stage),
                                                    kCubeFaces[face], unsigned(level)),
                                surface);
                }
            }
        }
        // Gives back the reference that GetTexture added.
        texture->Release();
    }
}

void DumpRenderState(const std::string& directory)
{
    if (!Device())
        return;
    // The result is ignored because the call also fails when the directory already exists. Only
    // the last part of the path is created; if a parent is missing, the files cannot be opened and
    // the steps write nothing.
    CreateDirectoryA(directory.c_str(), nullptr);
    DumpRenderStates(InDirectory(directory, "RenderStates.txt"));
    DumpTextureStageStates(InDirectory(directory, "TextureStageStates.txt"));
    DumpMatrices(InDirectory(directory, "Matrices.txt"));
    DumpTextures(directory);
    DumpMaterial(InDirectory(directory, "Material.txt"));
    DumpShaders(InDirectory(directory, "Shaders.txt"));
}
