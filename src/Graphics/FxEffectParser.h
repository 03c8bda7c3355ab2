// FxEffectParser: the water's effect text read into a description -- #ifdef blocks resolved
// against the caller's defines, the parameter declarations, and the one technique's passes with
// their states, bindings and asm texts -- or a list of errors that point into the text.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

enum class FxType
{
    Float,
    Float2,
    Float3,
    Float4,
    Float4x4,
    Texture
};

// Line and column in the effect file, both from 1; a column counts bytes.
struct FxPosition
{
    unsigned line = 0;
    unsigned column = 0;
};

struct FxParameter
{
    std::string name;
    std::string semantic;
    FxType type = FxType::Float;
    // The float components in their written order; a matrix row by row, as D3DXMATRIX holds it.
    float values[16] = {};
    // A texture parameter's texture, one reference of it held by the effect.
    IDirect3DBaseTexture9* texture = nullptr;
};

// An asm block: its text with blanks in front, so that line l, column c of the text lie on the
// file's line firstLine + l - 1 at column c.
struct FxShaderText
{
    bool present = false;
    std::string source;
    unsigned firstLine = 0;
    FxPosition position; // of the block's opening brace
};

struct FxPass
{
    struct RenderState
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    struct SamplerState
    {
        DWORD sampler;
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    };
    // A texture parameter on a sampler, or a float parameter from a constant register on.
    struct Binding
    {
        DWORD slot;
        size_t parameter; // index into the description's parameters
    };

    std::string name;
    FxPosition position;
    std::vector<RenderState> renderStates;
    std::vector<SamplerState> samplerStates;
    std::vector<Binding> textures;
    std::vector<Binding> vertexConstants;
    std::vector<Binding> pixelConstants;
    FxShaderText vertexShader;
    FxShaderText pixelShader;
};

struct FxDescription
{
    std::vector<FxParameter> parameters;
    std::string techniqueName;
    std::vector<FxPass> passes;
};

struct FxError
{
    FxPosition position;
    std::string text;
};

class FxEffectParser
{
public:
    // Samplers and texture slots the effect may name, as the state cache mirrors them.
    static const unsigned kSamplers = 8;
    // Float constant registers of the largest vertex and pixel shader models.
    static const unsigned kVertexRegisters = 256;
    static const unsigned kPixelRegisters = 224;

    // The floats a parameter of the type holds and the registers it fills (0 for a texture).
    static unsigned ComponentCount(FxType type);
    static unsigned RegisterCount(FxType type);
    static const char* TypeName(FxType type);

    // The text with its directive lines and the lines of the blocks that are off blanked, so
    // that every kept character stays on its line and column. False with errors when the
    // directives do not pair up or are not ours.
    static bool Preprocess(const char* text, size_t size, const std::vector<std::string>& defines,
                           std::string& result, std::vector<FxError>& errors);

    // Preprocesses and reads the text; false with errors (in text order) when it is not an
    // effect of our syntax. Reading goes on past an error that leaves the syntax intact, so one
    // pass can report several.
    static bool Parse(const char* text, size_t size, const std::vector<std::string>& defines,
                      FxDescription& description, std::vector<FxError>& errors);
};
