// The effect runtime objects: filling and applying a pass, the technique's variable table with
// its copies and tuning bindings, and the effect's copy.
#include "Graphics/Effect.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <algorithm>

namespace
{
// Passes hold lists of device settings whose values live in shared variable records, and applying
// a pass reads those records at that moment and sends them on through the state cache or directly
// to the device. A technique owns the table of named records, so a write by name or from a tuning
// parameter reaches the passes bound to that record without rebuilding them. Copying a technique
// duplicates the records and then points the copied passes at the duplicates. An effect holds
// techniques and answers variable lookups from the first valid one. The cache must have a device
// before a pass is applied, or the pass does nothing.
const int kStageCount = static_cast<int>(DeviceStateCache::kStages);

// The cache's tables hold stages and samplers 0-7 only.
bool IsStageInRange(int stage, const char* what)
{
    // The cache finds a value at stage * kStageTypes + type in a table of 8 * 33 = 264 entries, so
    // stage 8 would start at index 264, just past the end. Refusing the entry when it is added
    // means applying the pass needs no check of its own.
    if (stage >= 0 && stage < kStageCount)
        return true;
    g_Log.Error("%s %d is outside the stages 0-7; the entry is ignored\n", what, stage);
    return false;
}

// Wraps a fixed value in a record of its own, so that applying a pass reads variable->dword the
// same way for constants and for named variables.
EffectVariablePtr PrivateDword(const char* name, DWORD value)
{
    EffectVariablePtr variable = std::make_shared<EffectVariable>(name);
    variable->SetDword(value);
    return variable;
}

// Gives the pass a record that is not in the technique's table, so constants given by value take
// the same upload path as shared ones.
EffectVariablePtr PrivateCopy(const char* name, const EffectVariable& record)
{
    EffectVariablePtr variable = std::make_shared<EffectVariable>(name);
    *variable = record;
    return variable;
}

// Looks the record up by its own name and swaps in the table's record of that name. A name the
// table lacks, or an entry without a record, leaves the present binding alone, which lets a pass
// keep its private records.
void Rebind(EffectVariablePtr& variable, const TechniqueVariableTable& table)
{
    if (!variable)
        return;
    auto found = table.find(variable->GetName());
    if (found != table.end() && found->second.variable)
        variable = found->second.variable;
}

// An entry without a match variable is unconditional. Otherwise the variable's dword is compared
// at the time of the call, so changing it can select another shader on the next Apply.
bool Matches(const EffectVariablePtr& matchVariable, DWORD matchValue)
{
    return !matchVariable || matchVariable->dword == matchValue;
}
} // namespace

// ---- EffectPass ----------------------------------------------------------------------------

void EffectPass::AddTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value,
                                      const EffectVariablePtr& variable)
{
    // An entry out of range is logged and dropped, and the rest of the pass stays usable.
    if (!IsStageInRange(stage, "Texture stage"))
        return;
    m_TextureStageStates.push_back(
        {stage, state, variable ? variable : PrivateDword("LocalTextureStageState", value)});
}

void EffectPass::AddSamplerState(int sampler, D3DSAMPLERSTATETYPE state, DWORD value,
                                 const EffectVariablePtr& variable)
{
    if (!IsStageInRange(sampler, "Sampler"))
        return;
    m_SamplerStates.push_back(
        {sampler, state, variable ? variable : PrivateDword("LocalSamplerState", value)});
}

void EffectPass::AddRenderState(D3DRENDERSTATETYPE state, DWORD value,
                                const EffectVariablePtr& variable)
{
    m_RenderStates.push_back(
        {state, variable ? variable : PrivateDword("LocalRenderState", value)});
}

void EffectPass::AddTexture(int stage, const EffectVariablePtr& variable)
{
    if (!IsStageInRange(stage, "Texture stage"))
        return;
    EffectVariablePtr bound = variable;
    // Without a variable the entry still exists and holds a null texture, so applying the pass
    // unbinds whatever was on that stage.
    if (!bound)
    {
        bound = std::make_shared<EffectVariable>("LocalTexture");
        bound->SetPointer(nullptr);
    }
    m_Textures.push_back({stage, bound});
}

void EffectPass::AddTransform(D3DTRANSFORMSTATETYPE transform, const EffectVariablePtr& variable)
{
    m_Transforms.push_back(
        {transform,
         variable ? variable : std::make_shared<EffectVariable>("LocalTransformationVariable")});
}

// The variable must not be null here: unlike the state entries, no private record is put in its
// place, and UploadConstants dereferences it.
void EffectPass::AddPixelShaderConstant(int firstRegister, ShaderConstantType type,
                                        const EffectVariablePtr& variable, int registerCount)
{
    m_PixelShaderConstants.push_back({firstRegister, type, variable, registerCount});
}

void EffectPass::AddVertexShaderConstant(int firstRegister, ShaderConstantType type,
                                         const EffectVariablePtr& variable, int registerCount)
{
    m_VertexShaderConstants.push_back({firstRegister, type, variable, registerCount});
}

void EffectPass::AddPixelShaderConstant(int firstRegister, ShaderConstantType type,
                                        const EffectVariable& record)
{
    AddPixelShaderConstant(firstRegister, type, PrivateCopy("LocalPixelShaderConstant", record));
}

void EffectPass::AddVertexShaderConstant(int firstRegister, ShaderConstantType type,
                                         const EffectVariable& record)
{
    AddVertexShaderConstant(firstRegister, type, PrivateCopy("LocalVertexShaderConstant", record));
}

// Entries are tried in the order they were added and the first match wins, so an unconditional
// shader belongs after the conditional ones. With no match variable the value is stored as 0 and
// is not compared.
void EffectPass::AddPixelShader(IDirect3DPixelShader9* shader,
                                const EffectVariablePtr& matchVariable, DWORD matchValue)
{
    m_PixelShaders.push_back({matchVariable ? matchValue : 0, matchVariable,
                              ComReference<IDirect3DPixelShader9>(shader)});
}

void EffectPass::AddVertexShader(IDirect3DVertexShader9* shader,
                                 IDirect3DVertexDeclaration9* declaration,
                                 const EffectVariablePtr& matchVariable, DWORD matchValue)
{
    m_VertexShaders.push_back({matchVariable ? matchValue : 0, matchVariable,
                               ComReference<IDirect3DVertexShader9>(shader),
                               ComReference<IDirect3DVertexDeclaration9>(declaration)});
}

// Flags are only switched on here, so several calls add up: "Position" in one and "Normal" in the
// next leave both set until Clear. The comparison is case-sensitive.
void EffectPass::SetVertexElements(const std::vector<std::string>& semanticNames)
{
    static const char* const kNames[kElementCount] = {"Position", "Normal", "TexCoord", "Tangent",
                                                      "Binormal"};
    for (const std::string& semantic : semanticNames)
    {
        int element = kElementPosition; // an unknown semantic counts as the position
        for (int i = 0; i < kElementCount; ++i)
            if (semantic == kNames[i])
                element = i;
        m_VertexElements[element] = true;
    }
}

void EffectPass::Clear()
{
    m_TextureStageStates.clear();
    m_SamplerStates.clear();
    m_RenderStates.clear();
    m_Textures.clear();
    m_Transforms.clear();
    m_PixelShaders.clear();
    m_VertexShaders.clear();
    m_PixelShaderConstants.clear();
    m_VertexShaderConstants.clear();
    for (bool& flag : m_VertexElements)
        flag = false;
}

// Must run after the table has its final records. The shader lists are rebound through their match
// variables, since those too decide what Apply does.
void EffectPass::RebindVariables(const TechniqueVariableTable& table)
{
    for (auto& entry : m_TextureStageStates)
        Rebind(entry.variable, table);
    for (auto& entry : m_SamplerStates)
        Rebind(entry.variable, table);
    for (auto& entry : m_RenderStates)
        Rebind(entry.variable, table);
    for (auto& entry : m_Textures)
        Rebind(entry.variable, table);
    for (auto& entry : m_Transforms)
        Rebind(entry.variable, table);
    for (auto& entry : m_PixelShaders)
        Rebind(entry.matchVariable, table);
    for (auto& entry : m_VertexShaders)
        Rebind(entry.matchVariable, table);
    for (auto& entry : m_PixelShaderConstants)
        Rebind(entry.variable, table);
    for (auto& entry : m_VertexShaderConstants)
        Rebind(entry.variable, table);
}

// Returns a pointer into the list, or null if the list is empty or nothing matches. With entries
// for 1, for 2 and an unconditional one, a variable holding 2 picks the second and one holding 5
// falls through to the third.
template <typename Entry> const Entry* EffectPass::ChooseShader(const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries)
        if (Matches(entry.matchVariable, entry.matchValue))
            return &entry;
    return nullptr;
}

// Both shader kinds share this conversion from a variable to a float pointer and a count of
// four-float registers. The count comes from the variable, so an array that has grown or shrunk is
// uploaded at its current size.
void EffectPass::UploadConstants(IDirect3DDevice9* device,
                                 const std::vector<ShaderConstantEntry>& constants, bool vertex)
{
    for (const ShaderConstantEntry& constant : constants)
    {
        const EffectVariable& variable = *constant.variable;
        const float* data = nullptr;
        UINT registers = 0;
        switch (constant.type)
        {
        case kConstantFloat4:
            data = &variable.vector.x;
            registers = 1;
            break;
        // The 16 floats go out in memory order with no transpose, so the variable must already
        // hold the layout the shader expects.
        case kConstantMatrix:
            data = &variable.matrix._11;
            registers = 4;
            break;
        // The count is in matrices and each fills four registers, so 3 matrices take 12.
        case kConstantMatrixArray:
            data = variable.matrixArray ? &variable.matrixArray->_11 : nullptr;
            registers = static_cast<UINT>(4 * variable.matrixArrayCount);
            break;
        // Both kinds read the vector array, and its count is already in registers. For 4x3
        // matrices at three vectors each, 20 matrices need a count of 60.
        case kConstantMatrixArray4x3:
        case kConstantFloat4Array:
            data = variable.vectorArray ? &variable.vectorArray->x : nullptr;
            registers = static_cast<UINT>(variable.vectorArrayCount);
            break;
        }
        // An array variable that has not been filled is skipped, and the registers keep what they
        // held before.
        if (!data || registers == 0)
            continue;
        if (vertex)
            device->SetVertexShaderConstantF(constant.firstRegister, data, registers);
        else
            device->SetPixelShaderConstantF(constant.firstRegister, data, registers);
    }
}

// Render, stage, sampler and texture entries; the highest stage any of them touched, or -1.
int EffectPass::ApplyStageStates() const
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache->GetDevice();
    for (const RenderStateEntry& entry : m_RenderStates)
        cache->SetRenderState(entry.state, entry.variable->dword);
    // Starts at -1 so that a pass with no stage entries makes Apply switch off stage 0. Render
    // states do not count towards it.
    int highest = -1;
    for (const TextureStageStateEntry& entry : m_TextureStageStates)
    {
        cache->SetTextureStageState(entry.stage, entry.state, entry.variable->dword);
        highest = std::max(highest, entry.stage);
    }
    for (const SamplerStateEntry& entry : m_SamplerStates)
    {
        cache->SetSamplerState(entry.sampler, entry.state, entry.variable->dword);
        highest = std::max(highest, entry.sampler);
    }
    for (const TextureEntry& entry : m_Textures)
    {
        // Textures go straight to the device because the cache has no table for them, so pushing
        // and popping states does not bring back the earlier texture.
        device->SetTexture(entry.stage, entry.variable->pointer);
        highest = std::max(highest, entry.stage);
    }
    return highest;
}

// The order matters in places: the pass's own states go first, then the stage cut-off that depends
// on them, and the vertex shader's overrides of the stage states come last.
void EffectPass::Apply() const
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache->GetDevice();
    if (!device)
        return;
    int highest = ApplyStageStates();
    // The stage after the last one the pass uses ends the fixed-function cascade.
    if (highest < kStageCount - 1)
    {
        // A pass using stages 0 and 1 gives highest 1, so stage 2 is disabled. If stage 7 is used
        // there is no later stage to disable and this block is skipped.
        DWORD off = static_cast<DWORD>(highest + 1);
        cache->SetTextureStageState(off, D3DTSS_COLOROP, D3DTOP_DISABLE);
        cache->SetTextureStageState(off, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTexture(off, nullptr);
    }
    for (const TransformEntry& entry : m_Transforms)
        cache->SetTransform(entry.transform, entry.variable->matrix);

    const PixelShaderEntry* pixel = ChooseShader(m_PixelShaders);
    if (pixel)
    {
        // Constants are uploaded only when a shader was chosen. They live in device registers
        // rather than in the shader, so they can be set before it is bound.
        UploadConstants(device, m_PixelShaderConstants, false);
        device->SetPixelShader(pixel->shader.Get());
    }
    else
        device->SetPixelShader(nullptr);

    // With no matching vertex shader the method ends here, leaving the device's vertex shader and
    // declaration as they were, whereas a missing pixel shader is explicitly replaced by null.
    const VertexShaderEntry* vertex = ChooseShader(m_VertexShaders);
    if (!vertex)
        return;
    UploadConstants(device, m_VertexShaderConstants, true);
    // A vertex shader writes its own texture coordinates: the fixed-function remapping must not
    // touch them.
    for (DWORD stage = 0; stage < DeviceStateCache::kStages; ++stage)
    {
        // Stage n reads coordinate set n, with no transform. As this runs after ApplyStageStates,
        // it overrides values the pass itself listed for these two states.
        cache->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        cache->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    device->SetVertexShader(vertex->shader.Get());
    device->SetVertexDeclaration(vertex->declaration.Get());
}

// ---- Technique -----------------------------------------------------------------------------

uint64_t Technique::TakeUniqueId()
{
    static uint64_t s_nNextId = 1;
    return s_nNextId++;
}

Technique::Technique() : m_nUniqueId(TakeUniqueId()) {}

// Goes through the assignment operator so that a newly built copy also gets its own variable
// records and rebound passes.
Technique::Technique(const Technique& other) : m_nUniqueId(TakeUniqueId())
{
    *this = other;
    m_nUniqueId = TakeUniqueId();
}

Technique& Technique::operator=(const Technique& other)
{
    // Self-assignment has to leave here, because the table is cleared below before the other one
    // is read and would be lost.
    if (&other == this)
        return *this;
    m_Passes = other.m_Passes;
    m_strName = other.m_strName;
    m_strEffectName = other.m_strEffectName;
    m_PassCallback = other.m_PassCallback;
    m_Accessed = other.m_Accessed;
    m_Variables.clear();
    for (const auto& entry : other.m_Variables)
    {
        // This copy still shares the source's record and brings the tuning names along. The record
        // is then duplicated, so setting a variable on one technique does not change the other.
        TechniqueVariable copy = entry.second;
        if (entry.second.variable)
            copy.variable = std::make_shared<EffectVariable>(*entry.second.variable);
        m_Variables.emplace(entry.first, copy);
    }
    // The copied passes still point at the source's records until this loop. Without it, writes
    // through the new table would not reach what the passes apply.
    for (EffectPass& pass : m_Passes)
        pass.RebindVariables(m_Variables);
    m_nUniqueId = TakeUniqueId();
    return *this;
}

// The effect name and the pass callback survive, so variables declared afterwards still carry the
// right effect name.
void Technique::Clear()
{
    m_strName.clear();
    m_Passes.clear();
    m_Variables.clear();
    m_Accessed.clear();
    m_nUniqueId = TakeUniqueId();
}

// Records store the name themselves, so those already in the table are updated too. Later ones
// receive it on creation.
void Technique::SetEffectName(const std::string& name)
{
    m_strEffectName = name;
    for (auto& entry : m_Variables)
        if (entry.second.variable)
            entry.second.variable->SetEffectName(name);
}

// The first entry for a name decides its tuning names. Declaring a name for pass 0 with tuningX
// "A" and again for pass 1 with "B" keeps "A" and records both passes as users.
void Technique::DeclareVariable(const std::string& name, int passIndex, const std::string& tuningX,
                                const std::string& tuningY, const std::string& tuningZ,
                                const std::string& tuningW)
{
    if (m_Variables.find(name) == m_Variables.end())
    {
        TechniqueVariable entry;
        entry.variable = std::make_shared<EffectVariable>(name, m_strEffectName);
        entry.tuning[0] = tuningX;
        entry.tuning[1] = tuningY;
        entry.tuning[2] = tuningZ;
        entry.tuning[3] = tuningW;
        m_Variables.emplace(name, entry);
    }
    m_Accessed[name].insert(passIndex);
}

// Creates the record if it is missing and so does not return null. A variable created this way has
// no tuning names and does not count as accessed until DeclareVariable names it.
EffectVariablePtr Technique::GetVariable(const std::string& name)
{
    TechniqueVariable& entry = m_Variables[name];
    if (!entry.variable)
        entry.variable = std::make_shared<EffectVariable>(name, m_strEffectName);
    return entry.variable;
}

// Does not add to the table; an unknown name gives null, which the setters below turn into a log
// message.
EffectVariablePtr Technique::FindVariable(const std::string& name) const
{
    auto found = m_Variables.find(name);
    return found == m_Variables.end() ? EffectVariablePtr() : found->second.variable;
}

bool Technique::IsVariableAccessed(const std::string& name) const
{
    return m_Accessed.find(name) != m_Accessed.end();
}

void Technique::SetVariablePointer(const std::string& name, IDirect3DBaseTexture9* pointer)
{
    EffectVariablePtr variable = FindVariable(name);
    if (!variable)
    {
        g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", name.c_str(),
                    m_strEffectName.c_str());
        return;
    }
    variable->SetPointer(pointer);
}

void Technique::SetVariableVector(const std::string& name, const D3DXVECTOR4& vector)
{
    EffectVariablePtr variable = FindVariable(name);
    if (!variable)
    {
        g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", name.c_str(),
                    m_strEffectName.c_str());
        return;
    }
    variable->SetVector(vector);
}

void Technique::ApplyPass(int index)
{
    // The callback runs before the pass is applied, so variable values it sets are the ones sent
    // to the device. It also runs when the index is out of range, and the index is checked against
    // the pass list as the callback left it.
    if (m_PassCallback)
        m_PassCallback(*this);
    if (index < 0 || index >= GetPassCount())
        return;
    m_Passes[index].Apply();
}

// Changes one of the four floats and keeps the rest: component 2 set to 9 turns (1, 2, 3, 4) into
// (1, 2, 9, 4). Names that no pass declared are ignored, so a stray tuning value does not create a
// variable.
void Technique::SetTechniqueVariableComponent(Technique& technique, const std::string& name,
                                              int component, float value)
{
    if (component < 0 || component > 3 || !technique.IsVariableAccessed(name))
        return;
    EffectVariablePtr variable = technique.GetVariable(name);
    D3DXVECTOR4 vector = variable->vector;
    (&vector.x)[component] = value;
    variable->SetVector(vector);
}

void Technique::LinkTuning(TuningControl& tuning, const std::string& prefix,
                           const ComponentSetter& setter, const void* owner)
{
    // Collected first: a link fires at once, and its callback may reach the table.
    struct Binding
    {
        std::string variable;
        int component;
        std::string parameter;
    };
    std::vector<Binding> bindings;
    // Components with an empty tuning name are left out. A prefix "Water." and a tuning name "Red"
    // give the parameter "Water.Red".
    for (const auto& entry : m_Variables)
        for (int component = 0; component < 4; ++component)
            if (!entry.second.tuning[component].empty())
                bindings.push_back(
                    {entry.first, component, prefix + entry.second.tuning[component]});
    for (const Binding& binding : bindings)
    {
        std::string variable = binding.variable;
        int component = binding.component;
        // The lambda holds its own copies of the setter, name and component because it is called
        // again after this function has returned. The owner tags the link as belonging to the
        // caller.
        tuning.AddParameterLink(binding.parameter,
                                TuningControl::Callback1([setter, variable, component](float value)
                                                         { setter(variable, component, value); }),
                                owner);
    }
}

// The setter captures this object's address, so the links apply to this technique alone.
// Assignment does not carry them over, and a copy that should follow the tuning values has to be
// bound itself.
void Technique::BindTuningVariables(TuningControl& tuning, const std::string& prefix)
{
    LinkTuning(
        tuning, prefix,
        [this](const std::string& name, int component, float value)
        { SetTechniqueVariableComponent(*this, name, component, value); },
        m_TuningLinks.Tag(tuning));
}

// Reads the current values once and creates no links, so later changes to the parameters are not
// followed. The two lists run in parallel: entry i of one belongs to entry i of the other.
void Technique::SetVariablesFromTuning(TuningControl& tuning, const std::string& prefix)
{
    std::vector<std::pair<std::string, int>> components;
    std::vector<std::string> parameters;
    for (const auto& entry : m_Variables)
        for (int component = 0; component < 4; ++component)
            if (!entry.second.tuning[component].empty())
            {
                components.push_back({entry.first, component});
                parameters.push_back(prefix + entry.second.tuning[component]);
            }
    for (size_t i = 0; i < components.size(); ++i)
    {
        float* value = tuning.GetValue(parameters[i], 0.0f);
        // A parameter without a value writes 0 into its component, replacing what the variable
        // held.
        SetTechniqueVariableComponent(*this, components[i].first, components[i].second,
                                      value ? *value : 0.0f);
    }
}

// ---- Effect --------------------------------------------------------------------------------

Effect& Effect::operator=(const Effect& other)
{
    if (&other == this)
        return *this;
    // Copying the techniques uses their own copy rules, so both effects end up with separate
    // variable records and different technique ids.
    m_Techniques = other.m_Techniques;
    m_strName = other.m_strName;
    m_ConditionTextures = other.m_ConditionTextures;
    m_MetaText = other.m_MetaText;
    m_bMetaEffect = other.m_bMetaEffect;
    m_bCompiled = other.m_bCompiled;
    m_strFileName = other.m_strFileName;
    return *this;
}

void Effect::AddConditionTexture(const std::string& textureName, const std::string& type)
{
    m_ConditionTextures.push_back({textureName, type});
}

// The result points into the effect's own list, so it must not be kept across a change to that
// list. Null means that no technique is valid.
Technique* Effect::GetFirstValidTechnique()
{
    for (Technique& technique : m_Techniques)
        if (technique.IsValid())
            return &technique;
    return nullptr;
}

// Only the first valid technique is searched, so a variable found solely in a later one gives
// null.
EffectVariablePtr Effect::FindVariable(const std::string& name)
{
    Technique* technique = GetFirstValidTechnique();
    return technique ? technique->FindVariable(name) : nullptr;
}

// Adds the variable to the first valid technique if it is missing there. Null is still possible,
// when the effect has no valid technique.
EffectVariablePtr Effect::GetVariable(const std::string& name)
{
    Technique* technique = GetFirstValidTechnique();
    return technique ? technique->GetVariable(name) : nullptr;
}
