// The effect readers: whole effect files through the effect file's header read, the parser, the
// shader elements and the meta-effect build with the shipped Lua libraries, each pass then
// applied to the device; and the Lua libraries themselves run as a meta text's block.
#include "FuzzReaderFiles.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectLuaState.h"
#include "Graphics/EffectManager.h"
#include "Utils/Storage.h"

#include <memory>

namespace
{
// The shipped libraries that require finds; the state is made again for every input, since
// another reader's effect manager may have taken the build's library storage.
EffectLuaState& PrepareLuaState()
{
    static Storage::CDiskStorage s_Libraries;
    static EffectLuaState s_State;
    if (s_Libraries.GetRootDirectory().empty())
        s_Libraries.SetRootDirectory(Fuzz::RepositoryPath("resources/effects"));
    s_State.Initialise(&s_Libraries);
    return s_State;
}

// Every pass of every technique, inside a state level so that the next input starts clean.
void ApplyPasses(IDirect3DDevice9* device, Effect& effect)
{
    if (!device)
        return;
    DeviceStateCache* cache = DeviceStateCache::Instance();
    for (Technique& technique : effect.GetTechniques())
    {
        for (int pass = 0; pass < technique.GetPassCount(); ++pass)
        {
            cache->PushStates();
            technique.ApplyPass(pass);
            cache->PopStates();
        }
    }
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    for (DWORD stage = 0; stage < DeviceStateCache::kStages; ++stage)
        device->SetTexture(stage, nullptr);
}

void ReadEffectFile(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    IDirect3DDevice9* device = context.Device();
    Fuzz::WriteScratchFile(context, "Fuzz.XML", input);
    Storage::CDiskStorage scratch;
    scratch.SetRootDirectory(Fuzz::ScratchPath(context, ""));
    EffectLuaState& lua = PrepareLuaState();
    EffectFile file(&scratch, &lua, "Fuzz.XML");
    file.ReadHeader();
    std::shared_ptr<Effect> effect = file.LoadEffect().lock();
    if (!effect)
        return;
    MakeMetaEffectWithoutStaticVariables(effect.get());
    ApplyPasses(device, *effect);
}

void RunLuaLibrary(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    context.Device();
    CLuaMetaText meta;
    meta.luaState = &PrepareLuaState();
    meta.sourceText = "<lua>" + std::string(input.begin(), input.end()) + "</lua>";
    meta.SplitBlocks();
    meta.Update(CLuaMetaText::VariableMap());
}
} // namespace

static const bool registered =
    Fuzz::RegisterTarget({"effects",
                          {"resources/effects", "tests/Fuzz/seeds/effects"},
                          "*.XML",
                          Fuzz::InputKind::Text,
                          ReadEffectFile}) &&
    Fuzz::RegisterTarget(
        {"effect-lua", {"resources/effects"}, "*.lua", Fuzz::InputKind::Text, RunLuaLibrary});
