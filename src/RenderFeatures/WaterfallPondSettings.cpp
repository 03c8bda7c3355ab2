// CWaterfallPond, its settings: the links of the pond's values to keys of the tuning tree under
// the owner's prefix, with the fallbacks written for keys the tree lacks.
#include "RenderFeatures/WaterfallPond.h"

namespace
{
// Makes sure of each key: a missing one is created with its fallback, and every one is marked
// used.
void Fallbacks(TuningControl& tuning, const std::string& prefix,
               std::initializer_list<std::pair<const char*, float>> keys)
{
    // The prefix already ends in a dot: "Pond." and "Bump.TexCoord.Tile" make
    // "Pond.Bump.TexCoord.Tile", created with 5 if missing. A value already in the tree wins over
    // the fallback.
    for (const auto& key : keys)
        tuning.GetValue(prefix + key.first, key.second);
}
} // namespace

void CWaterfallPond::Link(TuningControl& tuning, const std::vector<std::string>& keys,
                          const SettingsSetter& setter)
{
    // The whole key list identifies a link: "a.X" and "a.Y" together become "a.X;a.Y;", which
    // differs from the entry "a.X;" of a link on the first key alone.
    std::string joined;
    for (const std::string& key : keys)
        joined += key + ";";
    // Bound again, the link made first still calls the setter: it only runs now with the
    // current values.
    if (!m_LinkedKeys.insert(joined).second)
    {
        // Room for four values, the most keys one link may have; a longer list would write past
        // the end.
        float values[4] = {};
        for (size_t i = 0; i < keys.size(); ++i)
            values[i] = tuning.GetValueRef(keys[i]);
        setter(values);
        // Returning here keeps each setter linked once, so a changed key doesn't run it twice.
        return;
    }
    // The setters capture the pond's this pointer, so the links must not be called after the pond
    // is gone; the tag passed with each one marks it as belonging to m_TuningLinks.
    const void* owner = m_TuningLinks.Tag(tuning);
    // AddParameterLink takes one callback argument per key. Each case packs its arguments into an
    // array in key order, so all setters can share one signature. The setter is captured by copy
    // because the reference given to Link may be to a temporary that ends with the call.
    switch (keys.size())
    {
    case 1:
        // The address is that of the callback's own argument, so a setter may read it only during
        // the call and must not keep it.
        tuning.AddParameterLink(
            keys[0], [setter](float a) { setter(&a); }, owner);
        break;
    case 2:
        tuning.AddParameterLink(
            keys[0], keys[1],
            [setter](float a, float b)
            {
                const float values[] = {a, b};
                setter(values);
            },
            owner);
        break;
    case 3:
        tuning.AddParameterLink(
            keys[0], keys[1], keys[2],
            [setter](float a, float b, float c)
            {
                const float values[] = {a, b, c};
                setter(values);
            },
            owner);
        break;
    case 4:
        tuning.AddParameterLink(
            keys[0], keys[1], keys[2], keys[3],
            [setter](float a, float b, float c, float d)
            {
                const float values[] = {a, b, c, d};
                setter(values);
            },
            owner);
        break;
    default:
        break;
    }
}

void CWaterfallPond::BindSettings(const std::string& prefix, TuningControl& tuning)
{
    m_strSettingsPrefix = prefix;
    m_pTuning = &tuning;
    // The recorded keys belong to one tree. If they were kept for another, Link would take them as
    // already linked and only run the setters once, and later changes in the new tree would not
    // reach the pond.
    if (m_pLinkedTuning != &tuning)
    {
        m_LinkedKeys.clear();
        m_pLinkedTuning = &tuning;
    }
    const std::string p = prefix + ".";
    // Turns short names into full paths and keeps their order, which is also the order in which
    // the setter finds them in v.
    auto link = [&](std::initializer_list<const char*> keys, const SettingsSetter& setter)
    {
        std::vector<std::string> paths;
        for (const char* key : keys)
            paths.push_back(p + key);
        Link(tuning, paths, setter);
    };

    // The fallbacks go in ahead of the links, so the keys listed here exist by the time they are
    // linked.
    Fallbacks(tuning, p,
              {{"Bump.TexCoord.Displ_X", 0.1f},
               {"Bump.TexCoord.Displ_Y", 0.1f},
               {"Bump.TexCoord.Displ_2X", 0.1f},
               {"Bump.TexCoord.Displ_2Y", 0.1f},
               {"Bump.TexCoord.Displ_3X", 0.1f},
               {"Bump.TexCoord.Displ_3Y", 0.1f},
               {"Bump.TexCoord.Tile", 5.0f},
               {"Bump.TexCoord.Correction_X", 0.5f},
               {"Bump.TexCoord.Correction_Y", 0.5f},
               {"Bump.Attenuation_HiQuality.Min", 0.0f},
               {"Bump.Attenuation_HiQuality.Max", 100000.0f}});
    static const char* const kSpeedKeys[3][2] = {
        {"Bump.TexCoord.Displ_X", "Bump.TexCoord.Displ_Y"},
        {"Bump.TexCoord.Displ_2X", "Bump.TexCoord.Displ_2Y"},
        {"Bump.TexCoord.Displ_3X", "Bump.TexCoord.Displ_3Y"}};
    // Each axis has a link of its own, so changing one key leaves the other component alone.
    // Layers count from 0 here but from 1 in SetBumpSpeed, and the index is captured by value
    // because each callback outlives the loop.
    for (int layer = 0; layer < 3; ++layer)
    {
        link({kSpeedKeys[layer][0]},
             [this, layer](const float* v) { m_BumpSpeeds[layer].x = v[0]; });
        link({kSpeedKeys[layer][1]},
             [this, layer](const float* v) { m_BumpSpeeds[layer].y = v[0]; });
    }
    link({"Bump.TexCoord.Tile"}, [this](const float* v) { SetBumpTile(v[0]); });
    // Linked as a pair because the setter takes both components: a change of either key passes on
    // the current value of the other too.
    link({"Bump.TexCoord.Correction_X", "Bump.TexCoord.Correction_Y"},
         [this](const float* v) { SetBumpCorrection(v[0], v[1]); });
    link({"Bump.Attenuation_HiQuality.Min"},
         [this](const float* v) { SetBumpAttenuationMin(v[0]); });
    link({"Bump.Attenuation_HiQuality.Max"},
         [this](const float* v) { SetBumpAttenuationMax(v[0]); });

    // The switches are read only while binding, so they have to be set before it. Changing one
    // later adds links at the next binding at the earliest and takes none away.
    if (!m_useSimpleDiffuse)
    {
        if (m_useRefraction)
        {
            // FogColor.A is created and marked used like the rest, but no link reads it; the fog
            // colour is set from R, G and B alone.
            Fallbacks(tuning, p,
                      {{"Refraction.Intensity", 0.2f},
                       {"Refraction.DepthFactor", 0.0002f},
                       {"Refraction.FogColor.R", 0.0f},
                       {"Refraction.FogColor.G", 1.0f},
                       {"Refraction.FogColor.B", 0.0f},
                       {"Refraction.FogColor.A", 1.0f},
                       {"Refraction.ShadeColor.R", 0.0f},
                       {"Refraction.ShadeColor.G", 1.0f},
                       {"Refraction.ShadeColor.B", 0.0f}});
            link({"Refraction.Intensity"}, [this](const float* v) { SetRefractIntensity(v[0]); });
            // Despite its place among the refraction keys, this drives the depth pass. Where the
            // key is missing, the fallback 0.0002 replaces the member's initial 0.01; with
            // refraction off the link isn't made and 0.01 stays unless SetDepthFactor is called.
            link({"Refraction.DepthFactor"}, [this](const float* v) { SetDepthFactor(v[0]); });
            link({"Refraction.FogColor.R", "Refraction.FogColor.G", "Refraction.FogColor.B"},
                 [this](const float* v) { SetRefractFogColor(v[0], v[1], v[2]); });
            link({"Refraction.Attenuation"},
                 [this](const float* v) { SetRefractAttenuation(v[0]); });
        }
        // Stands outside the refraction block, so the shade colour is linked even when refraction
        // is off.
        link({"Refraction.ShadeColor.R", "Refraction.ShadeColor.G", "Refraction.ShadeColor.B"},
             [this](const float* v) { SetRefractShadeColor(v[0], v[1], v[2]); });

        // As with the fog colour, Color.A gets a fallback but has no link.
        Fallbacks(tuning, p,
                  {{"Reflection.Intensity", 0.1f},
                   {"Reflection.FresnelPow", 3.0f},
                   {"Reflection.Color.R", 1.0f},
                   {"Reflection.Color.G", 0.0f},
                   {"Reflection.Color.B", 0.0f},
                   {"Reflection.Color.A", 1.0f},
                   {"Reflection.Contrast", 1.0f},
                   {"Reflection.Brightness", 1.0f},
                   {"Reflection.PlanarVsCubemapFactor", 2.0f}});
        link({"Reflection.Intensity"}, [this](const float* v) { SetReflectIntensity(v[0]); });
        link({"Reflection.FresnelPow"}, [this](const float* v) { SetFresnelPow(v[0]); });
        link({"Reflection.Color.R", "Reflection.Color.G", "Reflection.Color.B"},
             [this](const float* v) { SetReflectShadeColor(v[0], v[1], v[2]); });
        link({"Reflection.Contrast"}, [this](const float* v) { SetReflectionContrast(v[0]); });
        link({"Reflection.Brightness"}, [this](const float* v) { SetReflectionBrightness(v[0]); });
        link({"Reflection.PlanarVsCubemapFactor"},
             [this](const float* v) { SetPlanarVsCubemapFactor(v[0]); });

        Fallbacks(tuning, p,
                  {{"ProjectionScale.X", 1.0f},
                   {"ProjectionScale.Y", 1.0f},
                   {"ProjectionScale.Z", 1.0f},
                   {"ProjectionScale.W", 1.0f}});
        // Uses all four values a link can carry. Binding again runs this setter too, so a scale
        // the owner set directly in the meantime is replaced by the one in the tree.
        link({"ProjectionScale.X", "ProjectionScale.Y", "ProjectionScale.Z", "ProjectionScale.W"},
             [this](const float* v) { SetProjectionScale(v[0], v[1], v[2], v[3]); });
    }

    // Independent of m_useSimpleDiffuse: a pond with simple diffuse still gets its highlight
    // settings when the light is on.
    if (m_useSpecularLight)
    {
        Fallbacks(
            tuning, p,
            {{"Specular.Power", 40.0f}, {"Specular.Level", 2.0f}, {"Specular.Intensity", 1.0f}});
        link({"Specular.Power"}, [this](const float* v) { SetSpecularPower(v[0]); });
        link({"Specular.Level"}, [this](const float* v) { SetSpecularLevel(v[0]); });
        link({"Specular.Intensity"}, [this](const float* v) { SetSpecularIntensity(v[0]); });
    }

    // Linked whatever the switches say. The setter rebuilds the clip plane from m_waterPosition
    // straight away, and the depth pass computes it again before use.
    link({"ClipPlaneShift"}, [this](const float* v) { SetClipPlaneShift(v[0]); });
}
