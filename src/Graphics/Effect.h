// The effect runtime objects: EffectPass (what one pass sets, each value read from a shared
// EffectVariable), Technique (passes and their named variables) and Effect (techniques, name,
// condition textures and the meta-effect bookkeeping).
#pragma once

#include "Graphics/EffectVariable.h"
#include "Graphics/LuaMetaText.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A counted Direct3D reference: copying takes a reference, destruction releases it.
template <typename Interface> class ComReference
{
public:
    ComReference() = default;
    explicit ComReference(Interface* object) : m_pObject(object)
    {
        if (m_pObject)
            m_pObject->AddRef();
    }
    ComReference(const ComReference& other) : ComReference(other.m_pObject) {}
    ComReference& operator=(const ComReference& other)
    {
        ComReference copy(other);
        std::swap(m_pObject, copy.m_pObject);
        return *this;
    }
    ~ComReference()
    {
        if (m_pObject)
            m_pObject->Release();
    }
    Interface* Get() const { return m_pObject; }

private:
    Interface* m_pObject = nullptr;
};

// The constant types of the effect text, with the number of float4 registers each uploads.
enum ShaderConstantType : int
{
    kConstantFloat4 = 0,
    kConstantMatrix = 1,
    kConstantMatrixArray = 2,
    kConstantMatrixArray4x3 = 3,
    kConstantFloat4Array = 4,
};

typedef std::unordered_map<std::string, TechniqueVariable, Fnv1aHash> TechniqueVariableTable;

class EffectPass
{
public:
    // The vertex elements a pass's vertex shader reads, by the semantic names of its declaration.
    enum VertexElement
    {
        kElementPosition = 0,
        kElementNormal = 1,
        kElementTexCoord = 2,
        kElementTangent = 3,
        kElementBinormal = 4,
        kElementCount = 5,
    };

    struct TextureStageStateEntry
    {
        int stage;
        D3DTEXTURESTAGESTATETYPE state;
        EffectVariablePtr variable;
    };
    struct SamplerStateEntry
    {
        int sampler;
        D3DSAMPLERSTATETYPE state;
        EffectVariablePtr variable;
    };
    struct RenderStateEntry
    {
        D3DRENDERSTATETYPE state;
        EffectVariablePtr variable;
    };
    struct TextureEntry
    {
        int stage;
        EffectVariablePtr variable;
    };
    struct TransformEntry
    {
        D3DTRANSFORMSTATETYPE transform;
        EffectVariablePtr variable;
    };
    struct PixelShaderEntry
    {
        DWORD matchValue;
        EffectVariablePtr matchVariable; // none: always chosen
        ComReference<IDirect3DPixelShader9> shader;
    };
    struct VertexShaderEntry
    {
        DWORD matchValue;
        EffectVariablePtr matchVariable;
        ComReference<IDirect3DVertexShader9> shader;
        ComReference<IDirect3DVertexDeclaration9> declaration;
    };
    struct ShaderConstantEntry
    {
        int firstRegister;
        ShaderConstantType type;
        EffectVariablePtr variable;
        int registerCount; // registers the effect text reserved
    };

    EffectPass() = default;
    EffectPass(const EffectPass&) = default;
    EffectPass& operator=(const EffectPass&) = default;
    ~EffectPass() = default;

    // Without a variable the entry gets a private one holding the value.
    void AddTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value,
                              const EffectVariablePtr& variable);
    void AddSamplerState(int sampler, D3DSAMPLERSTATETYPE state, DWORD value,
                         const EffectVariablePtr& variable);
    void AddRenderState(D3DRENDERSTATETYPE state, DWORD value, const EffectVariablePtr& variable);
    void AddTexture(int stage, const EffectVariablePtr& variable);
    void AddTransform(D3DTRANSFORMSTATETYPE transform, const EffectVariablePtr& variable);
    void AddPixelShaderConstant(int firstRegister, ShaderConstantType type,
                                const EffectVariablePtr& variable, int registerCount = 0);
    void AddVertexShaderConstant(int firstRegister, ShaderConstantType type,
                                 const EffectVariablePtr& variable, int registerCount = 0);
    // A literal constant: a private variable receives a copy of the record.
    void AddPixelShaderConstant(int firstRegister, ShaderConstantType type,
                                const EffectVariable& record);
    void AddVertexShaderConstant(int firstRegister, ShaderConstantType type,
                                 const EffectVariable& record);
    void AddPixelShader(IDirect3DPixelShader9* shader, const EffectVariablePtr& matchVariable,
                        DWORD matchValue);
    void AddVertexShader(IDirect3DVertexShader9* shader, IDirect3DVertexDeclaration9* declaration,
                         const EffectVariablePtr& matchVariable, DWORD matchValue);
    void SetVertexElements(const std::vector<std::string>& semanticNames);
    bool UsesVertexElement(VertexElement element) const { return m_VertexElements[element]; }

    void Clear();
    // Points every named entry at the table's variable of the same name.
    void RebindVariables(const TechniqueVariableTable& table);
    void Apply() const;

    const std::vector<TextureStageStateEntry>& GetTextureStageStates() const
    {
        return m_TextureStageStates;
    }
    const std::vector<SamplerStateEntry>& GetSamplerStates() const { return m_SamplerStates; }
    const std::vector<RenderStateEntry>& GetRenderStates() const { return m_RenderStates; }
    const std::vector<TextureEntry>& GetTextures() const { return m_Textures; }
    const std::vector<TransformEntry>& GetTransforms() const { return m_Transforms; }
    const std::vector<PixelShaderEntry>& GetPixelShaders() const { return m_PixelShaders; }
    const std::vector<VertexShaderEntry>& GetVertexShaders() const { return m_VertexShaders; }
    const std::vector<ShaderConstantEntry>& GetPixelShaderConstants() const
    {
        return m_PixelShaderConstants;
    }
    const std::vector<ShaderConstantEntry>& GetVertexShaderConstants() const
    {
        return m_VertexShaderConstants;
    }

private:
    template <typename Entry> static const Entry* ChooseShader(const std::vector<Entry>& entries);
    static void UploadConstants(IDirect3DDevice9* device,
                                const std::vector<ShaderConstantEntry>& constants, bool vertex);
    int ApplyStageStates() const;

    std::vector<TextureStageStateEntry> m_TextureStageStates;
    std::vector<SamplerStateEntry> m_SamplerStates;
    std::vector<RenderStateEntry> m_RenderStates;
    std::vector<TextureEntry> m_Textures;
    std::vector<TransformEntry> m_Transforms;
    std::vector<PixelShaderEntry> m_PixelShaders;
    std::vector<VertexShaderEntry> m_VertexShaders;
    std::vector<ShaderConstantEntry> m_PixelShaderConstants;
    std::vector<ShaderConstantEntry> m_VertexShaderConstants;
    bool m_VertexElements[kElementCount] = {};
};

class Technique
{
public:
    typedef std::function<void(Technique&)> PassCallback;
    typedef std::unordered_map<std::string, std::set<int>, Fnv1aHash> AccessedTable;

    Technique();
    Technique(const Technique& other);
    // The copy gets variables of its own, so writing through it leaves the source alone.
    Technique& operator=(const Technique& other);
    ~Technique() = default;

    void Clear();

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetEffectName() const { return m_strEffectName; }
    void SetEffectName(const std::string& name);
    uint64_t GetUniqueId() const { return m_nUniqueId; }

    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    EffectPass& GetPass(int index) { return m_Passes[index]; }
    const EffectPass& GetPass(int index) const { return m_Passes[index]; }
    void AddPass(const EffectPass& pass) { m_Passes.push_back(pass); }
    // A technique without passes draws nothing and cannot be chosen.
    bool IsValid() const { return !m_Passes.empty(); }

    void DeclareVariable(const std::string& name, int passIndex, const std::string& tuningX,
                         const std::string& tuningY, const std::string& tuningZ,
                         const std::string& tuningW);
    // Creates the variable when the name is new; a name made so is not accessed.
    EffectVariablePtr GetVariable(const std::string& name);
    // Null when the name is not in the table.
    EffectVariablePtr FindVariable(const std::string& name) const;
    bool IsVariableAccessed(const std::string& name) const;
    const TechniqueVariableTable& GetVariables() const { return m_Variables; }

    void SetVariablePointer(const std::string& name, IDirect3DBaseTexture9* pointer);
    void SetVariableVector(const std::string& name, const D3DXVECTOR4& vector);

    void SetPassCallback(const PassCallback& callback) { m_PassCallback = callback; }
    void ApplyPass(int index);

    // The links capture this technique and go with it.
    void BindTuningVariables(TuningControl& tuning, const std::string& prefix);
    // The material's current technique is looked up at every change, so the binding follows a
    // material whose technique is rebuilt. The links carry the owner tag given.
    template <typename MaterialType>
    void BindMaterialTuningVariables(MaterialType* material, TuningControl& tuning,
                                     const std::string& prefix, const void* owner = nullptr)
    {
        LinkTuning(
            tuning, prefix,
            [material](const std::string& name, int component, float value)
            {
                Technique* technique = material->GetTechnique();
                if (technique)
                    SetTechniqueVariableComponent(*technique, name, component, value);
            },
            owner);
    }
    void SetVariablesFromTuning(TuningControl& tuning, const std::string& prefix);

    // Writes one component of an accessed variable's vector under the first-kind rule.
    static void SetTechniqueVariableComponent(Technique& technique, const std::string& name,
                                              int component, float value);

private:
    typedef std::function<void(const std::string& name, int component, float value)>
        ComponentSetter;
    void LinkTuning(TuningControl& tuning, const std::string& prefix, const ComponentSetter& setter,
                    const void* owner);
    static uint64_t TakeUniqueId();

    uint64_t m_nUniqueId = 0;
    std::vector<EffectPass> m_Passes;
    TechniqueVariableTable m_Variables;
    AccessedTable m_Accessed;
    std::string m_strName;
    std::string m_strEffectName;
    PassCallback m_PassCallback;
    TuningLinkOwner m_TuningLinks;
};

class Effect
{
public:
    typedef std::pair<std::string, std::string> ConditionTexture; // texture name, type

    Effect() = default;
    Effect(const Effect&) = default;
    Effect& operator=(const Effect& other);
    ~Effect() = default;

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }

    void AddConditionTexture(const std::string& textureName, const std::string& type);
    const std::vector<ConditionTexture>& GetConditionTextures() const
    {
        return m_ConditionTextures;
    }
    void ClearConditionTextures() { m_ConditionTextures.clear(); }

    std::vector<Technique>& GetTechniques() { return m_Techniques; }
    const std::vector<Technique>& GetTechniques() const { return m_Techniques; }
    // The first technique that has a pass, or null.
    Technique* GetFirstValidTechnique();
    // The effect's variables are those of its first valid technique. Null when the name is not
    // there (or no technique is valid); nothing is created.
    EffectVariablePtr FindVariable(const std::string& name);
    // Creates the variable when the name is new; null without a valid technique.
    EffectVariablePtr GetVariable(const std::string& name);

    CLuaMetaText& GetMetaText() { return m_MetaText; }
    const CLuaMetaText& GetMetaText() const { return m_MetaText; }
    bool IsMetaEffect() const { return m_bMetaEffect; }
    void SetMetaEffect(bool value) { m_bMetaEffect = value; }
    bool IsCompiled() const { return m_bCompiled; }
    void SetCompiled(bool value) { m_bCompiled = value; }
    const std::string& GetFileName() const { return m_strFileName; }
    void SetFileName(const std::string& name) { m_strFileName = name; }

private:
    std::vector<Technique> m_Techniques;
    std::string m_strName;
    std::vector<ConditionTexture> m_ConditionTextures;
    CLuaMetaText m_MetaText;
    bool m_bMetaEffect = false;
    bool m_bCompiled = false;
    std::string m_strFileName;
};
