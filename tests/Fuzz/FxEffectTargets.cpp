// The water's effect files: each input created with every set of the three water defines that
// keeps other lines and, when it is read, each of its passes begun and ended on the device.
#include "FuzzTarget.h"

#include "Graphics/FxEffect.h"
#include "Graphics/FxEffectParser.h"

#include <memory>
#include <set>
#include <string>

namespace
{
const char* const kDefines[] = {"USE_SPECULAR_PLANAR_TEXTURE", "USE_SPECULAR_LIGHTSOURCE",
                                "USE_REFRACTION_TEXTURE"};

void ReadFxEffect(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    IDirect3DDevice9* device = context.Device();
    if (!device)
        return;
    const char* text = reinterpret_cast<const char*>(input.data());
    // Sets that keep the same lines make the same effect: each text is assembled once, as the
    // assembler is the slow part of a long damaged block.
    std::set<std::string> kept;
    for (unsigned set = 0; set < 8; ++set)
    {
        std::vector<std::string> names;
        std::vector<FxEffect::Define> defines;
        for (unsigned i = 0; i < 3; ++i)
            if (set & (1u << i))
            {
                names.push_back(kDefines[i]);
                defines.push_back({kDefines[i], ""});
            }
        std::string lines;
        std::vector<FxError> errors;
        FxEffectParser::Preprocess(text, input.size(), names, lines, errors);
        if (!kept.insert(lines).second)
            continue;
        std::unique_ptr<FxEffect> effect;
        std::string messages;
        if (FAILED(FxEffect::Create(device, "Fuzz.fx", text, input.size(), defines, &effect,
                                    &messages)))
            continue;
        UINT passes = 0;
        if (FAILED(effect->Begin(&passes, 0)))
            continue;
        for (UINT pass = 0; pass < passes; ++pass)
        {
            effect->BeginPass(pass);
            effect->EndPass();
        }
        effect->End();
    }
}
} // namespace

static const bool registered = Fuzz::RegisterTarget({"fx-effects",
                                                     {"resources/effects", "tests/Fuzz/seeds/fx"},
                                                     "*.fx",
                                                     Fuzz::InputKind::Text,
                                                     ReadFxEffect});
