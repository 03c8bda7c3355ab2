// The effect text reader: effects, conditions, techniques, passes, stages, states, textures and
// transforms, and the name tables of every state that an effect text can set.
#include "Graphics/EffectParser.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/Utils.h"
#include "Utils/XmlNesting.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
// Keys are written in upper case because Find converts the searched text to upper case before the
// lookup; a key with a lower-case letter could not be found.
typedef std::map<std::string, DWORD> NameTable;

// How the Value of a state is read.
enum ValueRule
{
    // The whole text must be a key of the names table.
    kRuleNames,
    // A number is tried first, then a key of the names table.
    kRuleTexCoordIndex,
    kRuleInteger,
    // The value is stored as the bit pattern of a float, not as a rounded integer.
    kRuleFloat,
    // Only the words TRUE and FALSE are accepted, in either case; "1" is an error.
    kRuleBoolean,
};

// One settable state: its Direct3D id and how its value is read. For the two rules that use names
// the pointer must not be null, since ReadStateValue dereferences it unchecked; the other rules
// leave it null.
struct StateInfo
{
    DWORD id;
    ValueRule rule;
    const NameTable* names; // kRuleNames and kRuleTexCoordIndex
};
typedef std::map<std::string, StateInfo> StateTable;

// Converted to int so that it compares with the signed stage counter of ReadPass and prints with
// %d.
const int kMaxStages = static_cast<int>(DeviceStateCache::kStages);

std::string UpperCase(const std::string& text)
{
    std::string upper = text;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Makes the "expected" part of an error message. A std::map is walked in key order, so the list is
// alphabetical: the fill modes give "POINT, SOLID, WIREFRAME". As a template it serves both name
// tables and state tables.
template <typename Table> std::string KeyList(const Table& table)
{
    std::string list;
    for (const auto& entry : table)
        list += (list.empty() ? "" : ", ") + entry.first;
    return list;
}

// The text is looked up regardless of case. Only a miss writes to expected, so callers pass it in
// empty and treat anything in it afterwards as the error. The returned pointer leads into the
// table itself and lives as long as the table does.
template <typename Table>
const typename Table::mapped_type* Find(const Table& table, const std::string& text,
                                        std::string& expected)
{
    auto found = table.find(UpperCase(text));
    if (found != table.end())
        return &found->second;
    expected = KeyList(table);
    return nullptr;
}

// The 0 returned on a miss is also a proper value of several names, such as NONE of the filters or
// DISABLE of the transform flags, so only expected tells a miss from a hit.
DWORD FindName(const NameTable& table, const std::string& text, std::string& expected)
{
    const DWORD* value = Find(table, text, expected);
    return value ? *value : 0;
}

// "%i" (decimal, 0x hexadecimal, leading-zero octal, stopping at the first misfit), then
// "0x%x"; the low 32 bits.
bool ReadInteger(const std::string& text, DWORD& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // Base 0 picks the notation from the prefix: "0x1F" gives 31, "010" gives 8 and "12abc" gives
    // 12. A long long holds the whole unsigned 32-bit range, so a colour such as 0xFF00FF00
    // arrives intact; a 32-bit long would be clamped to 0x7FFFFFFF.
    long long number = std::strtoll(start, &end, 0);
    if (end != start)
    {
        // Narrowing wraps negative numbers, so "-1" becomes 0xFFFFFFFF, every bit set.
        value = static_cast<DWORD>(number);
        return true;
    }
    unsigned hex = 0;
    if (std::sscanf(start, "0x%x", &hex) != 1)
        return false;
    value = hex;
    return true;
}

bool ReadFloat(const std::string& text, DWORD& value)
{
    float number = 0.0f;
    // Text after the number is ignored, so "0.5f" reads as 0.5; text that doesn't begin with a
    // number fails and leaves value untouched.
    if (std::sscanf(text.c_str(), "%f", &number) != 1)
        return false;
    // Direct3D takes float states as a DWORD holding the float's bits, so 1.0 becomes 0x3F800000.
    // Copying the bytes avoids both a numeric conversion, which would give 1, and a pointer cast
    // that breaks the aliasing rules.
    std::memcpy(&value, &number, sizeof(value));
    return true;
}

// The table is built on the first call and then keeps its address, which the stage state table
// stores for both COLOROP and ALPHAOP. The keys have no underscores even where the Direct3D
// constants do, as in MODULATEALPHAADDCOLOR.
const NameTable& TextureOps()
{
    static const NameTable s_Table = {
        {"DISABLE", D3DTOP_DISABLE},
        {"SELECTARG1", D3DTOP_SELECTARG1},
        {"SELECTARG2", D3DTOP_SELECTARG2},
        {"MODULATE", D3DTOP_MODULATE},
        {"MODULATE2X", D3DTOP_MODULATE2X},
        {"MODULATE4X", D3DTOP_MODULATE4X},
        {"ADD", D3DTOP_ADD},
        {"ADDSIGNED", D3DTOP_ADDSIGNED},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X},
        {"SUBTRACT", D3DTOP_SUBTRACT},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA},
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA},
        {"PREMODULATE", D3DTOP_PREMODULATE},
        {"MODULATEALPHAADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR},
        {"MODULATECOLORADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA},
        {"MODULATEINVALPHAADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
        {"MODULATEINVCOLORADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
        {"BUMPENVMAP", D3DTOP_BUMPENVMAP},
        {"BUMPENVMAPLUMINANCE", D3DTOP_BUMPENVMAPLUMINANCE},
        {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3},
        {"MULTIPLYADD", D3DTOP_MULTIPLYADD},
        {"LERP", D3DTOP_LERP}};
    return s_Table;
}

// Shared by the colour and alpha arguments and by RESULTARG. Modifiers such as D3DTA_COMPLEMENT
// have no name here, so a text that uses one is reported as unknown.
const NameTable& Arguments()
{
    static const NameTable s_Table = {{"DIFFUSE", D3DTA_DIFFUSE},      {"CURRENT", D3DTA_CURRENT},
                                      {"TEXTURE", D3DTA_TEXTURE},      {"TFACTOR", D3DTA_TFACTOR},
                                      {"SPECULAR", D3DTA_SPECULAR},    {"TEMP", D3DTA_TEMP},
                                      {"SELECTMASK", D3DTA_SELECTMASK}};
    return s_Table;
}

// These flags sit in the upper 16 bits of the value while the lower ones select a coordinate set.
// A name therefore means set 0; another set with a flag has to be written as a number, for example
// 0x10001 for the camera space normal with set 1.
const NameTable& TexCoordNames()
{
    static const NameTable s_Table = {
        {"CAMERASPACENORMAL", D3DTSS_TCI_CAMERASPACENORMAL},
        {"CAMERASPACEPOSITION", D3DTSS_TCI_CAMERASPACEPOSITION},
        {"CAMERASPACEREFLECTIONVECTOR", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR}};
    return s_Table;
}

// The text is looked up as a whole and not split at the bar, so each combination needs its own
// key. "COUNT3|PROJECTED" is found and gives 3 | 256 = 259, while "PROJECTED|COUNT3" or a form
// with spaces is a miss.
const NameTable& TransformFlags()
{
    static const NameTable s_Table = {{"DISABLE", D3DTTFF_DISABLE},
                                      {"COUNT1", D3DTTFF_COUNT1},
                                      {"COUNT2", D3DTTFF_COUNT2},
                                      {"COUNT3", D3DTTFF_COUNT3},
                                      {"COUNT4", D3DTTFF_COUNT4},
                                      {"PROJECTED", D3DTTFF_PROJECTED},
                                      {"COUNT1|PROJECTED", D3DTTFF_COUNT1 | D3DTTFF_PROJECTED},
                                      {"COUNT2|PROJECTED", D3DTTFF_COUNT2 | D3DTTFF_PROJECTED},
                                      {"COUNT3|PROJECTED", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED},
                                      {"COUNT4|PROJECTED", D3DTTFF_COUNT4 | D3DTTFF_PROJECTED}};
    return s_Table;
}

// Calling the table functions inside the initialiser makes sure that each value table exists
// before its address is stored. A state absent from this table can't be set from an effect text.
const StateTable& TextureStageStates()
{
// One argument gives both the key and the D3DTSS_ constant, so the text name and the id can't
// drift apart. The rule and the table must still fit each other: a names rule needs a table.
#define STAGE_STATE(name, rule, names)                                                             \
    {                                                                                              \
#name,                                                                                     \
        {                                                                                          \
            D3DTSS_##name, rule, names                                                             \
        }                                                                                          \
    }
    static const StateTable s_Table = {
        STAGE_STATE(COLOROP, kRuleNames, &TextureOps()),
        STAGE_STATE(COLORARG1, kRuleNames, &Arguments()),
        STAGE_STATE(COLORARG2, kRuleNames, &Arguments()),
        STAGE_STATE(ALPHAOP, kRuleNames, &TextureOps()),
        STAGE_STATE(ALPHAARG1, kRuleNames, &Arguments()),
        STAGE_STATE(ALPHAARG2, kRuleNames, &Arguments()),
        STAGE_STATE(BUMPENVMAT00, kRuleFloat, nullptr),
        STAGE_STATE(BUMPENVMAT01, kRuleFloat, nullptr),
        STAGE_STATE(BUMPENVMAT10, kRuleFloat, nullptr),
        STAGE_STATE(BUMPENVMAT11, kRuleFloat, nullptr),
        STAGE_STATE(TEXCOORDINDEX, kRuleTexCoordIndex, &TexCoordNames()),
        STAGE_STATE(BUMPENVLSCALE, kRuleFloat, nullptr),
        STAGE_STATE(BUMPENVLOFFSET, kRuleFloat, nullptr),
        STAGE_STATE(TEXTURETRANSFORMFLAGS, kRuleNames, &TransformFlags()),
        STAGE_STATE(COLORARG0, kRuleNames, &Arguments()),
        STAGE_STATE(ALPHAARG0, kRuleNames, &Arguments()),
        STAGE_STATE(RESULTARG, kRuleNames, &Arguments())};
#undef STAGE_STATE
    return s_Table;
}

// One table for the U, V and W address states.
const NameTable& AddressNames()
{
    static const NameTable s_Table = {{"WRAP", D3DTADDRESS_WRAP},
                                      {"MIRROR", D3DTADDRESS_MIRROR},
                                      {"CLAMP", D3DTADDRESS_CLAMP},
                                      {"BORDER", D3DTADDRESS_BORDER},
                                      {"MIRRORONCE", D3DTADDRESS_MIRRORONCE}};
    return s_Table;
}

// One table for the magnification, minification and mip filters. Whether a filter suits the state
// is not checked here: ANISOTROPIC is accepted for MIPFILTER as well.
const NameTable& FilterNames()
{
    static const NameTable s_Table = {{"NONE", D3DTEXF_NONE},
                                      {"POINT", D3DTEXF_POINT},
                                      {"LINEAR", D3DTEXF_LINEAR},
                                      {"ANISOTROPIC", D3DTEXF_ANISOTROPIC}};
    return s_Table;
}

// Built like the stage state table. BORDERCOLOR, MAXMIPLEVEL and MAXANISOTROPY are plain numbers,
// but MIPMAPLODBIAS is a float and has to be passed on as its bits. Direct3D 9 sampler states
// without an entry, such as SRGBTEXTURE, are reported as unknown.
const StateTable& SamplerStates()
{
#define SAMPLER_STATE(name, rule, names)                                                           \
    {                                                                                              \
#name,                                                                                     \
        {                                                                                          \
            D3DSAMP_##name, rule, names                                                            \
        }                                                                                          \
    }
    static const StateTable s_Table = {SAMPLER_STATE(ADDRESSU, kRuleNames, &AddressNames()),
                                       SAMPLER_STATE(ADDRESSV, kRuleNames, &AddressNames()),
                                       SAMPLER_STATE(ADDRESSW, kRuleNames, &AddressNames()),
                                       SAMPLER_STATE(BORDERCOLOR, kRuleInteger, nullptr),
                                       SAMPLER_STATE(MAGFILTER, kRuleNames, &FilterNames()),
                                       SAMPLER_STATE(MINFILTER, kRuleNames, &FilterNames()),
                                       SAMPLER_STATE(MIPFILTER, kRuleNames, &FilterNames()),
                                       SAMPLER_STATE(MIPMAPLODBIAS, kRuleFloat, nullptr),
                                       SAMPLER_STATE(MAXMIPLEVEL, kRuleInteger, nullptr),
                                       SAMPLER_STATE(MAXANISOTROPY, kRuleInteger, nullptr)};
#undef SAMPLER_STATE
    return s_Table;
}

// The value-name tables of the render states, by the Direct3D enumeration they come from.
const NameTable kZBufferTypes = {
    {"FALSE", D3DZB_FALSE}, {"TRUE", D3DZB_TRUE}, {"USEW", D3DZB_USEW}};
// Unlike the tables inside functions, these namespace-scope ones are filled during static
// initialisation, so render state values can be read only after that has happened.
const NameTable kFillModes = {
    {"POINT", D3DFILL_POINT}, {"WIREFRAME", D3DFILL_WIREFRAME}, {"SOLID", D3DFILL_SOLID}};
const NameTable kShadeModes = {
    {"FLAT", D3DSHADE_FLAT}, {"GOURAUD", D3DSHADE_GOURAUD}, {"PHONG", D3DSHADE_PHONG}};
// Used for both SRCBLEND and DESTBLEND; a name is accepted for either, whether or not Direct3D
// allows it there.
const NameTable kBlends = {{"ZERO", D3DBLEND_ZERO},
                           {"ONE", D3DBLEND_ONE},
                           {"SRCCOLOR", D3DBLEND_SRCCOLOR},
                           {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
                           {"SRCALPHA", D3DBLEND_SRCALPHA},
                           {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
                           {"DESTALPHA", D3DBLEND_DESTALPHA},
                           {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
                           {"DESTCOLOR", D3DBLEND_DESTCOLOR},
                           {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
                           {"SRCALPHASAT", D3DBLEND_SRCALPHASAT},
                           {"BOTHSRCALPHA", D3DBLEND_BOTHSRCALPHA},
                           {"BOTHINVSRCALPHA", D3DBLEND_BOTHINVSRCALPHA}};
const NameTable kCullModes = {{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
// Shared by the depth, alpha and stencil tests.
const NameTable kCompareFunctions = {{"NEVER", D3DCMP_NEVER},
                                     {"LESS", D3DCMP_LESS},
                                     {"EQUAL", D3DCMP_EQUAL},
                                     {"LESSEQUAL", D3DCMP_LESSEQUAL},
                                     {"GREATER", D3DCMP_GREATER},
                                     {"NOTEQUAL", D3DCMP_NOTEQUAL},
                                     {"GREATEREQUAL", D3DCMP_GREATEREQUAL},
                                     {"ALWAYS", D3DCMP_ALWAYS}};
const NameTable kFogModes = {
    {"NONE", D3DFOG_NONE}, {"EXP", D3DFOG_EXP}, {"EXP2", D3DFOG_EXP2}, {"LINEAR", D3DFOG_LINEAR}};
// Shared by the stencil fail, depth fail and pass operations. INCRSAT and DECRSAT clamp at the
// ends of the range, while INCR and DECR wrap around.
const NameTable kStencilOps = {{"KEEP", D3DSTENCILOP_KEEP},       {"ZERO", D3DSTENCILOP_ZERO},
                               {"REPLACE", D3DSTENCILOP_REPLACE}, {"INCRSAT", D3DSTENCILOP_INCRSAT},
                               {"DECRSAT", D3DSTENCILOP_DECRSAT}, {"INVERT", D3DSTENCILOP_INVERT},
                               {"INCR", D3DSTENCILOP_INCR},       {"DECR", D3DSTENCILOP_DECR}};
const NameTable kMaterialSources = {
    {"MATERIAL", D3DMCS_MATERIAL}, {"COLOR1", D3DMCS_COLOR1}, {"COLOR2", D3DMCS_COLOR2}};
// The keys follow the Direct3D constants, so the number counts the weights stored per vertex, not
// the matrices: 1WEIGHTS blends two matrices, the second weight being derived from the first.
const NameTable kVertexBlends = {{"DISABLE", D3DVBF_DISABLE},   {"1WEIGHTS", D3DVBF_1WEIGHTS},
                                 {"2WEIGHTS", D3DVBF_2WEIGHTS}, {"3WEIGHTS", D3DVBF_3WEIGHTS},
                                 {"TWEENING", D3DVBF_TWEENING}, {"0WEIGHTS", D3DVBF_0WEIGHTS}};
const NameTable kPatchEdgeStyles = {{"DISCRETE", D3DPATCHEDGE_DISCRETE},
                                    {"CONTINUOUS", D3DPATCHEDGE_CONTINUOUS}};
const NameTable kDebugMonitorTokens = {{"ENABLE", D3DDMT_ENABLE}, {"DISABLE", D3DDMT_DISABLE}};
const NameTable kBlendOps = {{"ADD", D3DBLENDOP_ADD},
                             {"SUBTRACT", D3DBLENDOP_SUBTRACT},
                             {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
                             {"MIN", D3DBLENDOP_MIN},
                             {"MAX", D3DBLENDOP_MAX}};

// Maps each render state name to its id and value rule. ZENABLE uses a name table rather than the
// boolean rule because it has a third value, USEW. A state without an entry, such as
// SCISSORTESTENABLE, is reported as unknown.
const StateTable& RenderStates()
{
// For states whose value is a number or a boolean. Names whose constant has an underscore, such as
// POINTSIZEMIN for D3DRS_POINTSIZE_MIN, can't be made this way and are written out in the table.
#define RS(name, rule)                                                                             \
    {                                                                                              \
#name,                                                                                     \
        {                                                                                          \
            D3DRS_##name, rule, nullptr                                                            \
        }                                                                                          \
    }
// For states whose value is a name. The address of the table is stored, so the argument has to be
// an object that lives as long as the program, not a temporary.
#define RS_NAMES(name, table)                                                                      \
    {                                                                                              \
#name,                                                                                     \
        {                                                                                          \
            D3DRS_##name, kRuleNames, &table                                                       \
        }                                                                                          \
    }
    static const StateTable s_Table = {RS(ZWRITEENABLE, kRuleBoolean),
                                       RS(ALPHATESTENABLE, kRuleBoolean),
                                       RS(LASTPIXEL, kRuleBoolean),
                                       RS(DITHERENABLE, kRuleBoolean),
                                       RS(ALPHABLENDENABLE, kRuleBoolean),
                                       RS(FOGENABLE, kRuleBoolean),
                                       RS(SPECULARENABLE, kRuleBoolean),
                                       RS(RANGEFOGENABLE, kRuleBoolean),
                                       RS(STENCILENABLE, kRuleBoolean),
                                       RS(CLIPPING, kRuleBoolean),
                                       RS(LIGHTING, kRuleBoolean),
                                       RS(COLORVERTEX, kRuleBoolean),
                                       RS(LOCALVIEWER, kRuleBoolean),
                                       RS(NORMALIZENORMALS, kRuleBoolean),
                                       RS(POINTSPRITEENABLE, kRuleBoolean),
                                       RS(POINTSCALEENABLE, kRuleBoolean),
                                       RS(MULTISAMPLEANTIALIAS, kRuleBoolean),
                                       RS(INDEXEDVERTEXBLENDENABLE, kRuleBoolean),
                                       RS(ALPHAREF, kRuleInteger),
                                       RS(FOGCOLOR, kRuleInteger),
                                       RS(STENCILREF, kRuleInteger),
                                       RS(STENCILMASK, kRuleInteger),
                                       RS(STENCILWRITEMASK, kRuleInteger),
                                       RS(TEXTUREFACTOR, kRuleInteger),
                                       RS(WRAP0, kRuleInteger),
                                       RS(WRAP1, kRuleInteger),
                                       RS(WRAP2, kRuleInteger),
                                       RS(WRAP3, kRuleInteger),
                                       RS(WRAP4, kRuleInteger),
                                       RS(WRAP5, kRuleInteger),
                                       RS(WRAP6, kRuleInteger),
                                       RS(WRAP7, kRuleInteger),
                                       RS(AMBIENT, kRuleInteger),
                                       RS(CLIPPLANEENABLE, kRuleInteger),
                                       RS(MULTISAMPLEMASK, kRuleInteger),
                                       RS(COLORWRITEENABLE, kRuleInteger),
                                       RS(FOGSTART, kRuleFloat),
                                       RS(FOGEND, kRuleFloat),
                                       RS(FOGDENSITY, kRuleFloat),
                                       RS(POINTSIZE, kRuleFloat),
                                       {"POINTSIZEMIN", {D3DRS_POINTSIZE_MIN, kRuleFloat, nullptr}},
                                       {"POINTSCALEA", {D3DRS_POINTSCALE_A, kRuleFloat, nullptr}},
                                       {"POINTSCALEB", {D3DRS_POINTSCALE_B, kRuleFloat, nullptr}},
                                       {"POINTSCALEC", {D3DRS_POINTSCALE_C, kRuleFloat, nullptr}},
                                       {"POINTSIZEMAX", {D3DRS_POINTSIZE_MAX, kRuleFloat, nullptr}},
                                       RS(TWEENFACTOR, kRuleFloat),
                                       RS(DEPTHBIAS, kRuleFloat),
                                       RS_NAMES(ZENABLE, kZBufferTypes),
                                       RS_NAMES(FILLMODE, kFillModes),
                                       RS_NAMES(SHADEMODE, kShadeModes),
                                       RS_NAMES(SRCBLEND, kBlends),
                                       RS_NAMES(DESTBLEND, kBlends),
                                       RS_NAMES(CULLMODE, kCullModes),
                                       RS_NAMES(ZFUNC, kCompareFunctions),
                                       RS_NAMES(ALPHAFUNC, kCompareFunctions),
                                       RS_NAMES(STENCILFUNC, kCompareFunctions),
                                       RS_NAMES(FOGTABLEMODE, kFogModes),
                                       RS_NAMES(FOGVERTEXMODE, kFogModes),
                                       RS_NAMES(STENCILFAIL, kStencilOps),
                                       RS_NAMES(STENCILZFAIL, kStencilOps),
                                       RS_NAMES(STENCILPASS, kStencilOps),
                                       RS_NAMES(DIFFUSEMATERIALSOURCE, kMaterialSources),
                                       RS_NAMES(SPECULARMATERIALSOURCE, kMaterialSources),
                                       RS_NAMES(AMBIENTMATERIALSOURCE, kMaterialSources),
                                       RS_NAMES(EMISSIVEMATERIALSOURCE, kMaterialSources),
                                       RS_NAMES(VERTEXBLEND, kVertexBlends),
                                       RS_NAMES(PATCHEDGESTYLE, kPatchEdgeStyles),
                                       RS_NAMES(DEBUGMONITORTOKEN, kDebugMonitorTokens),
                                       RS_NAMES(BLENDOP, kBlendOps)};
#undef RS
#undef RS_NAMES
    return s_Table;
}

// Only the view, projection and the eight texture matrices can be set from an effect text; WORLD
// has no entry and is reported as unknown.
const NameTable& Transforms()
{
    static const NameTable s_Table = {
        {"VIEW", D3DTS_VIEW},         {"PROJECTION", D3DTS_PROJECTION},
        {"TEXTURE0", D3DTS_TEXTURE0}, {"TEXTURE1", D3DTS_TEXTURE1},
        {"TEXTURE2", D3DTS_TEXTURE2}, {"TEXTURE3", D3DTS_TEXTURE3},
        {"TEXTURE4", D3DTS_TEXTURE4}, {"TEXTURE5", D3DTS_TEXTURE5},
        {"TEXTURE6", D3DTS_TEXTURE6}, {"TEXTURE7", D3DTS_TEXTURE7}};
    return s_Table;
}

// The tables are keyed by name, so finding an entry by id takes a walk over all of them. That
// happens once for each literal value read.
const StateInfo* FindState(const StateTable& table, DWORD state)
{
    for (const auto& entry : table)
        if (entry.second.id == state)
            return &entry.second;
    return nullptr;
}

DWORD ReadStateValue(const StateTable& table, DWORD state, const std::string& text,
                     std::string& expected)
{
    // The id must come from the same table that is passed here, since the numbers of different
    // state kinds overlap. On success expected stays as it was passed in, empty, and a returned 0
    // is then a real value.
    const StateInfo* info = FindState(table, state);
    if (!info)
    {
        expected = "a known state";
        return 0;
    }
    DWORD value = 0;
    switch (info->rule)
    {
    case kRuleNames:
        return FindName(*info->names, text, expected);
    case kRuleTexCoordIndex:
        // The number comes first, and no name in the table begins with a digit, so the two forms
        // can't be confused: "1" gives coordinate set 1, and "CameraSpaceNormal" fails as a number
        // and is then found by name.
        if (ReadInteger(text, value))
            return value;
        value = FindName(*info->names, text, expected);
        // FindName has filled expected with the names only; the number form is put in front so
        // that the message lists both ways to write the value.
        if (!expected.empty())
            expected = "Dec or Hex number or " + expected;
        return value;
    case kRuleInteger:
        if (!ReadInteger(text, value))
            expected = "dec or hex number";
        return value;
    case kRuleFloat:
        if (!ReadFloat(text, value))
            expected = "float number";
        return value;
    case kRuleBoolean:
    {
        std::string upper = UpperCase(text);
        if (upper == "TRUE" || upper == "FALSE")
            return upper == "TRUE" ? 1 : 0;
        expected = "TRUE or FALSE";
        return 0;
    }
    }
    // Each case above returns, so this is reached only with a rule outside the enumeration.
    return value;
}

// The 0 of a miss comes with the list of known names in expected, which is what the readers test.
DWORD FindStateId(const StateTable& table, const std::string& text, std::string& expected)
{
    const StateInfo* info = Find(table, text, expected);
    return info ? info->id : 0;
}

bool IsNamed(const TiXmlElement* element, const char* name)
{
    // Tag names match without regard to case, so "pass" and "Pass" are the same element.
    return _stricmp(element->Value(), name) == 0;
}

// The text of the element's first child when that is text or CDATA.
std::string ElementText(const TiXmlElement* element)
{
    // Only the first child counts. TinyXML keeps comments as nodes, so a comment ahead of the text
    // makes the result empty.
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText())
        return std::string();
    return first->ValueStr();
}
} // namespace

// ---- Name tables ---------------------------------------------------------------------------

DWORD EffectParser::TextureStageStateFromName(const std::string& text, std::string& expected)
{
    // Each kind of state is read in two steps: the name gives the id, then the id and the value
    // text give the value. Both steps report failure through expected, which the caller passes in
    // empty.
    return FindStateId(TextureStageStates(), text, expected);
}

// A state id without an entry in the table sets expected to "a known state" and returns 0.
DWORD EffectParser::TextureStageStateValue(DWORD state, const std::string& text,
                                           std::string& expected)
{
    return ReadStateValue(TextureStageStates(), state, text, expected);
}

DWORD EffectParser::SamplerStateFromName(const std::string& text, std::string& expected)
{
    return FindStateId(SamplerStates(), text, expected);
}

DWORD EffectParser::SamplerStateValue(DWORD state, const std::string& text, std::string& expected)
{
    return ReadStateValue(SamplerStates(), state, text, expected);
}

DWORD EffectParser::RenderStateFromName(const std::string& text, std::string& expected)
{
    return FindStateId(RenderStates(), text, expected);
}

DWORD EffectParser::RenderStateValue(DWORD state, const std::string& text, std::string& expected)
{
    return ReadStateValue(RenderStates(), state, text, expected);
}

// There is no matching value function, because a transform takes its matrix from a variable and
// never from a literal.
DWORD EffectParser::TransformFromName(const std::string& text, std::string& expected)
{
    return FindName(Transforms(), text, expected);
}

// Splits "Variable:Colour" into the prefix and the name "Colour". The prefix is matched regardless
// of case and must stand at the very start, so a leading space makes the text a literal. The name
// keeps its case, and it is empty when nothing follows the colon. On false, name is left
// untouched.
bool EffectParser::ResolveVariable(const std::string& value, std::string& name)
{
    static const char kPrefix[] = "Variable:";
    // sizeof counts the closing zero as well: 10 - 1 = 9 characters.
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (value.size() < prefixLength || _strnicmp(value.c_str(), kPrefix, prefixLength) != 0)
        return false;
    name = value.substr(prefixLength);
    return true;
}

// ---- Reading -------------------------------------------------------------------------------

bool EffectParser::ParseText(const char* text, size_t length, Effect& effect)
{
    // The pointer serves the Read methods during this call, so the effect must live until it
    // returns. The effect is not cleared: techniques are added to those it already has. Messages,
    // in contrast, start afresh with each call.
    m_pEffect = &effect;
    m_Messages.clear();
    // TinyXML reads up to a closing zero, which a buffer given by pointer and length need not
    // have; the copy supplies one. A null text becomes an empty document.
    const std::string source(text ? text : "", text ? length : 0);
    // Checked before TinyXML sees the text, because it parses nested elements by recursion and a
    // very deep text could exhaust the stack.
    if (XmlNestingDepth(source.data(), source.size()) > kMaxXmlNesting)
    {
        AddMessage(FormatString("Error: the effect text nests its elements deeper than %u levels; "
                                "it is not read.",
                                static_cast<unsigned>(kMaxXmlNesting)));
        return false;
    }
    TiXmlDocument document;
    // Parse errors leave whatever TinyXML could build; that is read like any other document.
    document.Parse(source.c_str());
    // Several top-level Effect elements are all read into the same effect, the later ones adding
    // their techniques. Other top-level elements are passed over.
    bool found = false;
    for (TiXmlElement* element = document.FirstChildElement(); element;
         element = element->NextSiblingElement())
    {
        if (!IsNamed(element, "Effect"))
            continue;
        ReadEffect(element);
        found = true;
    }
    // Damage is reported only when an effect was found. The result is then still true, so a caller
    // that cares about damage has to look at the messages; without an Effect element it gets false
    // and no message from here.
    if (found && document.Error())
        AddMessage(FormatString("Warning: the effect text is damaged at line %d, column %d (%s); "
                                "what came before is kept.",
                                document.ErrorRow(), document.ErrorCol(), document.ErrorDesc()));
    return found;
}

void EffectParser::ReadEffect(TiXmlElement* element)
{
    // Children are handled in document order, and each technique takes the effect's name as it
    // stands at that moment, so Name has to come before the techniques.
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (IsNamed(child, "Name"))
            m_pEffect->SetName(ElementText(child));
        else if (IsNamed(child, "Condition"))
            ReadCondition(child);
        else if (IsNamed(child, "Technique"))
            ReadTechnique(child);
    }
}

void EffectParser::ReadCondition(TiXmlElement* element)
{
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (!IsNamed(child, "Texture"))
            continue;
        // A Texture without text as its first child is skipped, so it doesn't become a condition
        // with an empty name. A missing Type is passed on as an empty string.
        const TiXmlNode* first = child->FirstChild();
        if (!first || !first->ToText())
            continue;
        const char* type = child->Attribute("Type");
        m_pEffect->AddConditionTexture(first->ValueStr(), type ? type : "");
    }
}

// Builds the technique in m_Technique and copies it to the effect only at the end, so each early
// return drops it whole. Disabled does this wherever it stands, even after complete passes. A
// shader that fails to load also costs only this technique; the next ones are still read.
void EffectParser::ReadTechnique(TiXmlElement* element)
{
    m_Technique.Clear();
    m_Technique.SetEffectName(m_pEffect->GetName());
    // The index counts accepted passes, not Pass elements: if the second of three is disabled, the
    // third one is read with index 1. It has to be right before ReadPass runs, because variables
    // are declared with it.
    m_nPassIndex = 0;
    try
    {
        for (TiXmlElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement())
        {
            if (IsNamed(child, "Name"))
                m_Technique.SetName(ElementText(child));
            else if (IsNamed(child, "Pass"))
            {
                if (ReadPass(child))
                {
                    // A copy is stored, so m_Pass can be cleared and filled again for the next
                    // pass.
                    m_Technique.AddPass(m_Pass);
                    ++m_nPassIndex;
                }
            }
            else if (IsNamed(child, "Disabled"))
                return;
        }
    }
    catch (const ErrorShaderLoading&)
    {
        return; // the shader reader has said why
    }
    // A technique without a single pass is stored too.
    m_pEffect->GetTechniques().push_back(m_Technique);
    m_pEffect->GetTechniques().back().SetEffectName(m_pEffect->GetName());
}

// Fills m_Pass from the children in document order. False means that the caller must not add the
// pass, because it is disabled or has too many stages. A faulty state only leaves a message and is
// left out, and the rest of the pass is kept.
bool EffectParser::ReadPass(TiXmlElement* element)
{
    m_Pass.Clear();
    // These lists and register counters belong to one pass. Without the reset, entries of the
    // previous pass, a dropped one included, would carry over into this one.
    m_VertexConstants.clear();
    m_PixelConstants.clear();
    m_Samplers.clear();
    m_nVertexRegister = 0;
    m_nPixelRegister = 0;
    // Stages are numbered by position among the Stage elements, so the third one is stage 2.
    int stage = 0;
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (IsNamed(child, "Stage"))
        {
            // Stage and sampler tables of the device (and of the state cache) end at 8.
            if (stage >= kMaxStages)
            {
                // The check comes before the read, so no state is ever recorded for a stage past
                // the last one. The whole pass goes, not just the surplus stage.
                AddMessage(FormatString("Error: More than %d stages in a pass of technique "
                                        "\"%s\"; the pass is dropped.",
                                        kMaxStages, m_Technique.GetName().c_str()));
                return false;
            }
            // The number moves on even when the stage is disabled, so the stages after it keep
            // their positions.
            ReadStage(child, stage++);
        }
        else if (IsNamed(child, "RenderState"))
            ReadRenderState(child);
        else if (IsNamed(child, "Transform"))
            ReadTransform(child);
        else if (IsNamed(child, "VertexShaderConstant"))
            ReadVertexShaderConstant(child);
        else if (IsNamed(child, "PixelShaderConstant"))
            ReadPixelShaderConstant(child);
        else if (IsNamed(child, "VertexShader"))
            ReadVertexShader(child);
        else if (IsNamed(child, "PixelShader"))
            ReadPixelShader(child);
        else if (IsNamed(child, "Disabled"))
            return false;
    }
    return true;
}

// The stage number also serves as the sampler number. Disabled only ends the reading here: what
// stood before it is already in the pass, unlike in a pass or technique, where it discards
// everything.
void EffectParser::ReadStage(TiXmlElement* element, int stage)
{
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (IsNamed(child, "TextureStageState"))
            ReadTextureStageState(child, stage);
        else if (IsNamed(child, "Texture"))
            ReadStageTexture(child, stage);
        else if (IsNamed(child, "SamplerState"))
            ReadSamplerState(child, stage);
        else if (IsNamed(child, "Disabled"))
            return;
    }
}

bool EffectParser::ReadStateAttributes(TiXmlElement* element, std::string& state,
                                       std::string& value)
{
    const char* stateText = element->Attribute("State");
    const char* valueText = element->Attribute("Value");
    // Only absent attributes are caught here; an empty one passes and fails later in the name
    // lookup or the value reading. On false, state and value are left as they were.
    if (!stateText || !valueText)
    {
        AddMessage(
            FormatString("Error: %s needs the attributes State and Value.", element->Value()));
        return false;
    }
    state = stateText;
    value = valueText;
    return true;
}

// A null result means that the text is a literal, which the caller then reads itself. For a
// reference the variable is declared in the current technique, under the current pass index, and
// returned from there.
EffectVariablePtr EffectParser::DeclareReference(const std::string& value)
{
    std::string name;
    if (!ResolveVariable(value, name))
        return EffectVariablePtr();
    // Declared before it is fetched, since the text may mention a variable that the technique
    // doesn't know yet. A state knows nothing but the name, so the other details stay empty.
    m_Technique.DeclareVariable(name, m_nPassIndex, "", "", "", "");
    return m_Technique.GetVariable(name);
}

void EffectParser::ReadTextureStageState(TiXmlElement* element, int stage)
{
    std::string state, value, expected;
    if (!ReadStateAttributes(element, state, value))
        return;
    // The id is settled first: it selects the rule for reading the value, and an unknown state
    // returns before a variable is declared for it. The return also guarantees that expected is
    // empty again for the second test.
    DWORD id = TextureStageStateFromName(state, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", state.c_str(), expected.c_str()));
    EffectVariablePtr variable = DeclareReference(value);
    // With a variable the literal is just 0 and expected stays empty, so the test below passes.
    // "Modulate" for COLOROP gives D3DTOP_MODULATE and a null variable; "Variable:Op" gives 0 and
    // the variable Op.
    DWORD literal = variable ? 0 : TextureStageStateValue(id, value, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", value.c_str(), expected.c_str()));
    m_Pass.AddTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(id), literal,
                                variable);
}

// Works like ReadTextureStageState with the sampler tables: ADDRESSU with "clamp" becomes
// D3DSAMP_ADDRESSU with D3DTADDRESS_CLAMP. An error leaves out this one state.
void EffectParser::ReadSamplerState(TiXmlElement* element, int sampler)
{
    std::string state, value, expected;
    if (!ReadStateAttributes(element, state, value))
        return;
    DWORD id = SamplerStateFromName(state, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", state.c_str(), expected.c_str()));
    EffectVariablePtr variable = DeclareReference(value);
    DWORD literal = variable ? 0 : SamplerStateValue(id, value, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", value.c_str(), expected.c_str()));
    m_Pass.AddSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(id), literal, variable);
}

// Render states belong to the pass as a whole, so there is no stage number. The rule of the state
// decides what the same kind of text means: ALPHAREF with "0x80" is stored as 128, but POINTSIZE
// with "2" as the float bits 0x40000000.
void EffectParser::ReadRenderState(TiXmlElement* element)
{
    std::string state, value, expected;
    if (!ReadStateAttributes(element, state, value))
        return;
    DWORD id = RenderStateFromName(state, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", state.c_str(), expected.c_str()));
    EffectVariablePtr variable = DeclareReference(value);
    DWORD literal = variable ? 0 : RenderStateValue(id, value, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find: %s; expected: %s.", value.c_str(), expected.c_str()));
    m_Pass.AddRenderState(static_cast<D3DRENDERSTATETYPE>(id), literal, variable);
}

// A matrix can't be written as a literal, so a value that is not a variable reference is an error
// here. The transform name is checked first, which keeps a variable from being declared for an
// unknown transform.
void EffectParser::ReadTransform(TiXmlElement* element)
{
    std::string state, value, expected;
    if (!ReadStateAttributes(element, state, value))
        return;
    DWORD id = TransformFromName(state, expected);
    if (!expected.empty())
        return AddMessage(
            FormatString("Error: Find %s; Expected: %s\n", state.c_str(), expected.c_str()));
    EffectVariablePtr variable = DeclareReference(value);
    if (!variable)
        return AddMessage("Transformation value must be variable\n");
    m_Pass.AddTransform(static_cast<D3DTRANSFORMSTATETYPE>(id), variable);
}

// The element has only a Value, no State. A missing attribute is treated like an empty one and
// ends in the same warning; the stage then goes without this texture, while the pass is kept.
void EffectParser::ReadStageTexture(TiXmlElement* element, int stage)
{
    const char* valueText = element->Attribute("Value");
    std::string value = valueText ? valueText : "";
    std::string name;
    if (!ResolveVariable(value, name))
        return AddMessage(
            FormatString("Warning: Texture value is not a variable(\"%s\").", value.c_str()));
    // The declaration has to come first so that GetVariable has something to return for a name
    // used for the first time.
    m_Technique.DeclareVariable(name, m_nPassIndex, "", "", "", "");
    m_Pass.AddTexture(stage, m_Technique.GetVariable(name));
    // Notes which variable feeds which stage for the current pass; ReadPass empties the list when
    // the next one begins. Two Texture elements in one stage leave two entries.
    m_Samplers.push_back({stage, name});
}
