// EffectParser: reads one effect text (XML) into an Effect -- techniques, passes, stages, states,
// textures, transforms, shader constants and shaders -- collecting what it could not read as
// messages for the caller to log; with the state-name tables and the shader-loading exceptions.
#pragma once

#include "Graphics/Effect.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <map>
#include <string>
#include <vector>

class TiXmlElement;

// Thrown only when Direct3D refuses a declaration or a shader; the technique being read is
// dropped.
class ErrorShaderLoading
{
};
class ErrorVertexShaderLoading : public ErrorShaderLoading
{
};
class ErrorPixelShaderLoading : public ErrorShaderLoading
{
};

// A vertex shader named in the effect text, for Link elements further down the same text.
struct NamedVertexShader
{
    ComReference<IDirect3DVertexShader9> shader;
    std::vector<std::string> semanticNames;
    ComReference<IDirect3DVertexDeclaration9> declaration;
};

// A shader constant bound to a variable, declared in front of the pass's HLSL code.
struct ConstantDeclaration
{
    int firstRegister;
    std::string type; // as written in the effect text
    std::string variableName;
    int registerCount;
};

// A stage texture bound to a variable, declared as a sampler in front of pixel HLSL code.
struct SamplerDeclaration
{
    int stage;
    std::string variableName;
};

class EffectParser
{
public:
    EffectParser() = default;
    ~EffectParser() = default;
    EffectParser(const EffectParser&) = delete;
    EffectParser& operator=(const EffectParser&) = delete;

    // Appends the techniques of every top-level Effect element of the text to the effect; true
    // when there was one.
    bool ParseText(const char* text, size_t length, Effect& effect);
    const std::vector<std::string>& GetMessages() const { return m_Messages; }

    // The name tables. Each returns the value of the upper-cased text, or fills expected with
    // the list of keys (or the expected form) and returns 0.
    static DWORD TextureStageStateFromName(const std::string& text, std::string& expected);
    static DWORD TextureStageStateValue(DWORD state, const std::string& text,
                                        std::string& expected);
    static DWORD SamplerStateFromName(const std::string& text, std::string& expected);
    static DWORD SamplerStateValue(DWORD state, const std::string& text, std::string& expected);
    static DWORD RenderStateFromName(const std::string& text, std::string& expected);
    static DWORD RenderStateValue(DWORD state, const std::string& text, std::string& expected);
    static DWORD TransformFromName(const std::string& text, std::string& expected);
    // -1 with expected filled when the text is none of the five constant types.
    static int ConstantTypeFromName(const std::string& text, std::string& expected);
    static DWORD DeclTypeFromName(const std::string& text, std::string& expected);
    static DWORD DeclUsageFromName(const std::string& text, std::string& expected);

    // "Variable:" followed by the name, the prefix in any case.
    static bool ResolveVariable(const std::string& value, std::string& name);
    // The compiler's messages with the source line and a caret under each located one.
    static std::string FormatCompileErrors(const std::string& source, const std::string& messages);
    // A compile that reports an "E5xxx" message did not produce a usable shader.
    static bool HasFailureMessage(const std::string& messages);
    // The position a compiler message line names, "(line,col):" or Wine's ":line:col:"; false
    // when it names none. textStart, when given, gets where the text after it begins.
    static bool FindMessagePosition(const std::string& line, unsigned long& row,
                                    unsigned long& column, size_t* textStart = nullptr);
    // A compiler's message buffer as text: it is sized, and not always zero-terminated.
    static std::string MessageText(ID3DXBuffer* buffer);

    // The generated HLSL declarations of the pass read so far, in front of the code.
    std::string WriteConstantDeclarations(const std::string& code) const;
    std::string WriteSamplerDeclarations(const std::string& code) const;

private:
    void ReadEffect(TiXmlElement* element);
    void ReadCondition(TiXmlElement* element);
    void ReadTechnique(TiXmlElement* element);
    // False when the pass is not kept.
    bool ReadPass(TiXmlElement* element);
    void ReadStage(TiXmlElement* element, int stage);
    void ReadTextureStageState(TiXmlElement* element, int stage);
    void ReadStageTexture(TiXmlElement* element, int stage);
    void ReadSamplerState(TiXmlElement* element, int sampler);
    void ReadRenderState(TiXmlElement* element);
    void ReadTransform(TiXmlElement* element);
    // The attributes State and Value, or a message when one is missing.
    bool ReadStateAttributes(TiXmlElement* element, std::string& state, std::string& value);
    // Declares a "Variable:" value for the current pass; null when the value is literal.
    EffectVariablePtr DeclareReference(const std::string& value);

    void ReadVertexShaderConstant(TiXmlElement* element);
    void ReadPixelShaderConstant(TiXmlElement* element);
    void ReadShaderConstant(TiXmlElement* element, bool vertex);
    void ReadVertexShader(TiXmlElement* element);
    void ReadPixelShader(TiXmlElement* element);
    void ReadShader(TiXmlElement* element, bool vertex);
    void ReadMatch(TiXmlElement* element);
    void ReadDeclaration(TiXmlElement* element);
    void ReadStream(TiXmlElement* element);
    void ReadRegister(TiXmlElement* element);
    void ReadVertexShaderCode(TiXmlElement* element);
    void ReadPixelShaderCode(TiXmlElement* element);
    // Compiles HLSL or assembles; null with the rewritten messages on failure.
    ID3DXBuffer* BuildShader(TiXmlElement* code, const std::string& source, bool hlsl, bool vertex,
                             std::string& failure);
    EffectVariablePtr BindMatchVariable();
    void LinkShader(const std::string& link, bool vertex);

    void AddMessage(const std::string& text) { m_Messages.push_back(text); }

    std::vector<std::string> m_Messages;
    Effect* m_pEffect = nullptr;
    Technique m_Technique;
    EffectPass m_Pass;
    int m_nPassIndex = 0;
    int m_nStreamIndex = 0;
    std::vector<D3DVERTEXELEMENT9> m_VertexElements;
    std::vector<std::string> m_SemanticNames;
    std::map<DWORD, int> m_UsageCounts;
    int m_nStreamOffset = 0;
    std::string m_strShaderName;
    int m_nVertexRegister = 0;
    int m_nPixelRegister = 0;
    std::map<std::string, NamedVertexShader> m_VertexShaders;
    std::map<std::string, ComReference<IDirect3DPixelShader9>> m_PixelShaders;
    std::string m_strMatchVariable;
    DWORD m_nMatchValue = 0;
    int m_nMatchDefault = -1;
    std::vector<ConstantDeclaration> m_VertexConstants;
    std::vector<ConstantDeclaration> m_PixelConstants;
    std::vector<SamplerDeclaration> m_Samplers;
};
