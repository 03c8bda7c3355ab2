// FxEffect: the read effect's shaders assembled and made on the device, its parameter values,
// and its passes applied through the device-state cache inside one state level.
#include "Graphics/FxEffect.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectParser.h"
#include "Graphics/FxEffectParser.h"
#include "Utils/DXErrorName.h"
#include "Utils/Utils.h"

#include <d3dx9shader.h>

#include <algorithm>
#include <climits>
#include <type_traits>

namespace
{
const unsigned kSamplers = FxEffectParser::kSamplers;
const size_t kMessagesPerBlock = 20;

// The version token's upper half tells the two kinds of shader apart.
const DWORD kVertexShaderTag = 0xFFFE0000;
const DWORD kPixelShaderTag = 0xFFFF0000;

// Put together by hand: the file name and the text may be longer than a formatted line.
std::string ErrorLine(const std::string& fileName, FxPosition position, const std::string& text)
{
    return fileName + "(" + std::to_string(position.line) + "," + std::to_string(position.column) +
           "): " + text + "\n";
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs count. Text made of nothing else has no first character to cut from and
    // gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Wine's assembler names only the line, "Line 4: ..."; the column is that line's first word.
bool WineLinePosition(const std::string& line, const std::string& source, unsigned long& row,
                      unsigned long& column, size_t& textStart)
{
    static const char kPrefix[] = "Line ";
    const size_t prefix = sizeof(kPrefix) - 1;
    if (line.compare(0, prefix, kPrefix) != 0)
        return false;
    size_t at = prefix;
    row = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && row < UINT_MAX)
        row = row * 10 + static_cast<unsigned long>(line[at++] - '0');
    if (at == prefix || at >= line.size() || line[at] != ':')
        return false;
    textStart = at + 1;
    // Steps from one line start to the next: row 1 takes no step, row 3 takes two. A row past the
    // end of the source leaves npos, and the message then keeps its row with column 1.
    size_t lineStart = 0;
    for (unsigned long n = 1; n < row && lineStart != std::string::npos; ++n)
    {
        lineStart = source.find('\n', lineStart);
        lineStart = lineStart == std::string::npos ? lineStart : lineStart + 1;
    }
    column = 1;
    if (lineStart == std::string::npos)
        return true;
    const size_t word = source.find_first_not_of(" \t\r", lineStart);
    // A blank line has no word to point at and keeps column 1. For a line of two spaces and "mov",
    // the word lies two characters in, so the column is 3.
    if (word != std::string::npos && source[word] != '\n')
        column = word - lineStart + 1;
    return true;
}

// The assembler's messages, each moved from its line in the block to its line in the file; a
// message without a position is put at the block's opening brace.
std::string PlaceMessages(const std::string& fileName, const FxShaderText& shader,
                          const std::string& messages)
{
    std::string placed;
    size_t start = 0;
    size_t count = 0;
    while (start < messages.size())
    {
        // Wine's assembler says "Unexpected input" once a character: a long run of bad text
        // would give megabytes of the same line.
        if (count == kMessagesPerBlock)
        {
            placed +=
                ErrorLine(fileName, shader.position, "(further messages of the block left out)");
            break;
        }
        // Either character ends a line, so a CR LF pair yields an additional empty piece. The
        // empty test below drops it before it is placed or counted.
        size_t end = messages.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = messages.size();
        const std::string line = messages.substr(start, end - start);
        start = end + 1;
        unsigned long row = 0, column = 0;
        size_t textStart = 0;
        FxPosition position = shader.position;
        std::string text = Trimmed(line);
        if (text.empty())
            continue;
        if ((EffectParser::FindMessagePosition(text, row, column, &textStart) ||
             WineLinePosition(text, shader.source, row, column, textStart)) &&
            row > 0)
        {
            const unsigned long long fileLine = 0ULL + shader.firstLine + row - 1;
            position.line = static_cast<unsigned>(std::min<unsigned long long>(fileLine, UINT_MAX));
            position.column = static_cast<unsigned>(std::clamp<unsigned long>(column, 1, UINT_MAX));
            text = Trimmed(text.substr(textStart));
        }
        placed += ErrorLine(fileName, position, text);
        ++count;
    }
    return placed;
}

// The four floats of each register a parameter fills: vectors padded with zeros, a matrix
// transposed, so that each register holds one of its columns.
void ParameterRegisters(const FxParameter& parameter, float (&registers)[16])
{
    std::fill(std::begin(registers), std::end(registers), 0.0f);
    if (parameter.type == FxType::Float4x4)
    {
        // The values are stored row by row. The one at row 0, column 1 is values[1] and goes to
        // registers[4], the first float of the second register.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                registers[column * 4 + row] = parameter.values[row * 4 + column];
        return;
    }
    std::copy(parameter.values, parameter.values + 4, registers);
}

} // namespace

// What Create builds and the other methods work on: the parsed description, the shaders made from
// it and the device state saved between Begin and End. Parameter handles are addresses of elements
// of description.parameters, so that vector must not grow, shrink or be replaced once the effect
// has been handed out.
struct FxEffect::Body
{
    // One entry is added for each pass, even for a pass without shaders, so that a pass index
    // serves both this list and description.passes.
    struct PassShaders
    {
        ComReference<IDirect3DVertexShader9> vertex;
        ComReference<IDirect3DPixelShader9> pixel;
    };

    // Kept without a reference of its own, so the device has to outlive the effect.
    IDirect3DDevice9* device = nullptr;
    FxDescription description;
    std::vector<PassShaders> shaders;
    // The samplers that at least one pass binds a texture to. Begin saves and End restores just
    // these, whichever passes are really run in between.
    bool usedSamplers[kSamplers] = {};

    // These two flags enforce the call order Begin, then BeginPass and EndPass for each pass, then
    // End. A call out of order returns D3DERR_INVALIDCALL and changes nothing.
    bool begun = false;
    bool inPass = false;
    // What the device held at Begin, for End to put back: a pass sets them outside the cache.
    IDirect3DVertexShader9* savedVertexShader = nullptr;
    IDirect3DPixelShader9* savedPixelShader = nullptr;
    IDirect3DBaseTexture9* savedTextures[kSamplers] = {};

    // Gives back the references that SetTexture took for the parameters, and any saved device
    // objects still held.
    ~Body()
    {
        for (FxParameter& parameter : description.parameters)
            ReleaseComPtr(parameter.texture);
        ReleaseSaved();
    }

    void ReleaseSaved()
    {
        ReleaseComPtr(savedVertexShader);
        ReleaseComPtr(savedPixelShader);
        for (IDirect3DBaseTexture9*& texture : savedTextures)
            ReleaseComPtr(texture);
    }

    // The parameter behind a handle of this effect, or null.
    FxParameter* Find(FxHandle handle)
    {
        std::vector<FxParameter>& parameters = description.parameters;
        // Compares addresses and never reads through the handle, so null or a handle of another
        // effect is simply not found. It also turns the caller's const handle into a parameter
        // that can be written.
        for (FxParameter& parameter : parameters)
            if (&parameter == handle)
                return &parameter;
        return nullptr;
    }

    // Treats a parameter of the wrong type like an unknown handle, which lets the setters refuse
    // both with one test.
    FxParameter* Find(FxHandle handle, FxType type)
    {
        FxParameter* parameter = Find(handle);
        return parameter && parameter->type == type ? parameter : nullptr;
    }

    // Sends the current parameter values straight to the device. The slot is the first register,
    // and a matrix goes on to fill the three after it: bound at slot 4, it takes c4 to c7.
    void UploadConstants(const std::vector<FxPass::Binding>& bindings, bool vertex) const
    {
        for (const FxPass::Binding& binding : bindings)
        {
            const FxParameter& parameter = description.parameters[binding.parameter];
            float registers[16];
            ParameterRegisters(parameter, registers);
            const UINT count = FxEffectParser::RegisterCount(parameter.type);
            if (vertex)
                device->SetVertexShaderConstantF(binding.slot, registers, count);
            else
                device->SetPixelShaderConstantF(binding.slot, registers, count);
        }
    }
};

namespace
{
// Assembles one block and makes its shader; the failure's lines go to messages.
template <typename Shader>
HRESULT MakeShader(IDirect3DDevice9* device, const std::string& fileName, const FxShaderText& text,
                   bool vertex, ComReference<Shader>& made, std::string& messages)
{
    ID3DXBuffer* byteCode = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.source.c_str(), static_cast<UINT>(text.source.size()),
                                    nullptr, nullptr, 0, &byteCode, &errors);
    // The text is copied into a string here because the buffer that holds it is released on the
    // next line.
    const std::string assembler = EffectParser::MessageText(errors);
    ReleaseComPtr(errors);
    // Wine's assembler reports what it lacks with an "E5xxx" message and a success code.
    if (FAILED(hr) || !byteCode || EffectParser::HasFailureMessage(assembler))
    {
        ReleaseComPtr(byteCode);
        std::string placed = PlaceMessages(fileName, text, assembler);
        // A success code that came with a failure message must become an error, as Create looks
        // only at the returned code to decide whether the effect is usable.
        if (SUCCEEDED(hr))
            hr = static_cast<HRESULT>(D3DXERR_INVALIDDATA);
        // An assembler that fails without saying why still has to leave one line for the caller.
        if (placed.empty())
            placed =
                ErrorLine(fileName, text.position,
                          FormatString("the asm block does not assemble (%s)", DXErrorName(hr)));
        messages += placed;
        return hr;
    }
    const DWORD* code = static_cast<const DWORD*>(byteCode->GetBufferPointer());
    // Code too short to hold a version token gives 0, which matches neither tag. For vs_1_1 the
    // token is 0xFFFE0101, and masking leaves 0xFFFE0000. This catches a pixel shader written in a
    // VertexShader block before the device sees it.
    const DWORD tag = byteCode->GetBufferSize() >= sizeof(DWORD) ? code[0] & 0xFFFF0000 : 0;
    if (tag != (vertex ? kVertexShaderTag : kPixelShaderTag))
    {
        ReleaseComPtr(byteCode);
        messages += ErrorLine(fileName, text.position,
                              vertex ? "VertexShader holds no vertex shader (vs_...)"
                                     : "PixelShader holds no pixel shader (ps_...)");
        return D3DXERR_INVALIDDATA;
    }
    Shader* shader = nullptr;
    // Decided at compile time, since the pointer type fits only one of the two creation calls and
    // the other would not compile.
    if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>)
        hr = device->CreateVertexShader(code, &shader);
    else
        hr = device->CreatePixelShader(code, &shader);
    ReleaseComPtr(byteCode);
    if (FAILED(hr))
    {
        messages += ErrorLine(fileName, text.position,
                              FormatString("the device refused the %s shader (%s)",
                                           vertex ? "vertex" : "pixel", DXErrorName(hr)));
        return hr;
    }
    // The holder takes a reference of its own, so the one that came from creation is given back
    // right after.
    made = ComReference<Shader>(shader);
    shader->Release();
    return D3D_OK;
}
} // namespace

FxEffect::FxEffect(std::unique_ptr<Body> body) : m_pBody(std::move(body)) {}

// Ends a Begin that is still open, so that its state level is popped and the device gets its
// shaders and textures back before the body goes.
FxEffect::~FxEffect()
{
    if (m_pBody->begun)
        End();
}

HRESULT FxEffect::Create(IDirect3DDevice9* device, const std::string& fileName, const char* text,
                         size_t size, const std::vector<Define>& defines,
                         std::unique_ptr<FxEffect>* effect, std::string* messages)
{
    if (!effect || !messages)
        return D3DERR_INVALIDCALL;
    // Both outputs are emptied before any other check, so a caller never sees an old effect or old
    // messages after a failure.
    effect->reset();
    messages->clear();
    if (!device || (!text && size > 0))
    {
        *messages = ErrorLine(fileName, {1, 1}, device ? "no text" : "no device");
        return D3DERR_INVALIDCALL;
    }

    auto body = std::make_unique<Body>();
    body->device = device;
    std::vector<std::string> names;
    for (const Define& define : defines)
        names.push_back(define.name);
    std::vector<FxError> errors;
    if (!FxEffectParser::Parse(text, size, names, body->description, errors))
    {
        for (const FxError& error : errors)
            *messages += ErrorLine(fileName, error.position, error.text);
        return D3DXERR_INVALIDDATA;
    }

    // Keeps the first failure but goes on through all the passes, so that one call reports the
    // faults of every shader. With a bad vertex shader in the first pass and a bad pixel shader in
    // the second, both are listed and the code of the first is returned.
    HRESULT result = D3D_OK;
    for (const FxPass& pass : body->description.passes)
    {
        Body::PassShaders shaders;
        if (pass.vertexShader.present)
        {
            const HRESULT hr =
                MakeShader(device, fileName, pass.vertexShader, true, shaders.vertex, *messages);
            result = FAILED(result) ? result : hr;
        }
        if (pass.pixelShader.present)
        {
            const HRESULT hr =
                MakeShader(device, fileName, pass.pixelShader, false, shaders.pixel, *messages);
            result = FAILED(result) ? result : hr;
        }
        body->shaders.push_back(shaders);
        for (const FxPass::Binding& binding : pass.textures)
            body->usedSamplers[binding.slot] = true;
    }
    if (FAILED(result))
        return result;
    // Plain new, because the constructor is private and make_unique could not call it.
    effect->reset(new FxEffect(std::move(body)));
    return D3D_OK;
}

FxHandle FxEffect::GetParameterBySemantic(const char* semantic) const
{
    if (!semantic)
        return nullptr;
    // The parser refuses a semantic that is declared twice, so the first match is the only one.
    for (const FxParameter& parameter : m_pBody->description.parameters)
        if (parameter.semantic == semantic)
            return &parameter;
    return nullptr;
}

HRESULT FxEffect::SetTexture(FxHandle handle, IDirect3DBaseTexture9* texture)
{
    FxParameter* parameter = m_pBody->Find(handle, FxType::Texture);
    if (!parameter)
        return D3DERR_INVALIDCALL;
    // The new texture gains its reference before the old one loses its own. In the other order,
    // setting the same texture again could destroy it in between. Null is accepted and clears the
    // parameter.
    if (texture)
        texture->AddRef();
    ReleaseComPtr(parameter->texture);
    parameter->texture = texture;
    return D3D_OK;
}

HRESULT FxEffect::SetFloat(FxHandle handle, float value)
{
    FxParameter* parameter = m_pBody->Find(handle, FxType::Float);
    if (!parameter)
        return D3DERR_INVALIDCALL;
    // Only stored here. The device gets it at the next BeginPass, so a value set while a pass is
    // open does not reach that pass; the same holds for the other setters.
    parameter->values[0] = value;
    return D3D_OK;
}

HRESULT FxEffect::SetVector(FxHandle handle, const D3DXVECTOR4& value)
{
    FxParameter* parameter = m_pBody->Find(handle);
    // A texture has 0 components and a matrix 16, so both are refused along with an unknown
    // handle. A float3 takes x, y and z and stores 0 for the fourth value.
    const unsigned components = parameter ? FxEffectParser::ComponentCount(parameter->type) : 0;
    if (components == 0 || components > 4)
        return D3DERR_INVALIDCALL;
    const float source[4] = {value.x, value.y, value.z, value.w};
    for (unsigned i = 0; i < 4; ++i)
        parameter->values[i] = i < components ? source[i] : 0.0f;
    return D3D_OK;
}

HRESULT FxEffect::SetMatrix(FxHandle handle, const D3DXMATRIX& value)
{
    FxParameter* parameter = m_pBody->Find(handle, FxType::Float4x4);
    if (!parameter)
        return D3DERR_INVALIDCALL;
    // Copies the sixteen floats in memory order, row by row. The transposing is left to the
    // upload.
    std::copy(&value._11, &value._11 + 16, parameter->values);
    return D3D_OK;
}

HRESULT FxEffect::Begin(UINT* passes, DWORD)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    Body& body = *m_pBody;
    // Refuses a nested Begin, a cache that runs on another device, and a cache without room for
    // one more level. If kLevels were 8, a cache at level 6 would pass and one at level 7 would
    // not.
    if (body.begun || cache->GetDevice() != body.device ||
        cache->GetLevel() + 1 >= DeviceStateCache::kLevels)
        return D3DERR_INVALIDCALL;
    cache->PushStates();
    // These getters add a reference to what they return. The saved pointers own those references
    // until ReleaseSaved gives them back.
    body.device->GetVertexShader(&body.savedVertexShader);
    body.device->GetPixelShader(&body.savedPixelShader);
    for (unsigned sampler = 0; sampler < kSamplers; ++sampler)
        if (body.usedSamplers[sampler])
            body.device->GetTexture(sampler, &body.savedTextures[sampler]);
    body.begun = true;
    if (passes)
        *passes = GetPassCount();
    return D3D_OK;
}

HRESULT FxEffect::BeginPass(UINT index)
{
    Body& body = *m_pBody;
    if (!body.begun || body.inPass || index >= GetPassCount())
        return D3DERR_INVALIDCALL;
    DeviceStateCache* cache = DeviceStateCache::Instance();
    const FxPass& pass = body.description.passes[index];
    // Render and sampler states go through the cache, so that the PopStates in End undoes them.
    for (const FxPass::RenderState& state : pass.renderStates)
        cache->SetRenderState(state.state, state.value);
    for (const FxPass::SamplerState& state : pass.samplerStates)
        cache->SetSamplerState(state.sampler, state.type, state.value);
    // Textures bypass the cache. A parameter that was never given a texture binds null, which
    // clears the sampler.
    for (const FxPass::Binding& binding : pass.textures)
        body.device->SetTexture(binding.slot,
                                body.description.parameters[binding.parameter].texture);
    body.UploadConstants(pass.vertexConstants, true);
    body.UploadConstants(pass.pixelConstants, false);
    body.device->SetVertexShader(body.shaders[index].vertex.Get());
    body.device->SetPixelShader(body.shaders[index].pixel.Get());
    body.inPass = true;
    return D3D_OK;
}

HRESULT FxEffect::EndPass()
{
    if (!m_pBody->inPass)
        return D3DERR_INVALIDCALL;
    // Restores nothing: the states of this pass stay in force for the next one unless that pass
    // sets them itself. Putting things back is left to End.
    m_pBody->inPass = false;
    return D3D_OK;
}

HRESULT FxEffect::End()
{
    Body& body = *m_pBody;
    if (!body.begun)
        return D3DERR_INVALIDCALL;
    // Accepted while a pass is still open, which the destructor relies on. Popping the level
    // covers the states set through the cache; the shaders and textures were set on the device
    // itself and are put back by hand.
    DeviceStateCache::Instance()->PopStates();
    body.device->SetVertexShader(body.savedVertexShader);
    body.device->SetPixelShader(body.savedPixelShader);
    for (unsigned sampler = 0; sampler < kSamplers; ++sampler)
        if (body.usedSamplers[sampler])
            body.device->SetTexture(sampler, body.savedTextures[sampler]);
    body.ReleaseSaved();
    body.begun = false;
    body.inPass = false;
    return D3D_OK;
}

UINT FxEffect::GetPassCount() const
{
    return static_cast<UINT>(m_pBody->description.passes.size());
}

const std::string& FxEffect::GetTechniqueName() const
{
    return m_pBody->description.techniqueName;
}

const std::string& FxEffect::GetPassName(UINT pass) const
{
    // Static, so that the reference returned for an index out of range stays valid after the call.
    static const std::string s_None;
    return pass < GetPassCount() ? m_pBody->description.passes[pass].name : s_None;
}
