// Readers of names, colours, vectors and matrices shared by the parts of the scene builder.
#include "BuildContext.h"

namespace scenepack
{

// The caller picks the set, so the same name can be valid as a material and unknown as a texture;
// what only words the message.
std::string ReadReference(const JsonNode& node, const std::set<std::string>& names,
                          const char* what)
{
    const std::string name = node.String();
    if (names.count(name) == 0)
    {
        node.Fail(std::string("no ") + what + " named \"" + name + "\"");
    }
    return name;
}

std::string ReadName(const JsonNode& node)
{
    const std::string name = node.String();
    if (name.empty())
    {
        node.Fail("a name must not be empty");
    }
    return name;
}

std::vector<float> ReadColor(const JsonNode& node)
{
    std::vector<float> rgba = node.Floats();
    // Three components are completed to four here, so callers can rely on four: [1, 0, 0] becomes
    // [1, 0, 0, 1].
    if (rgba.size() == 3)
    {
        rgba.push_back(1);
    }
    if (rgba.size() != 4)
    {
        node.Fail("a colour is [r, g, b] or [r, g, b, a]");
    }
    return rgba;
}

// The fallback is returned unchecked, so it should already have four components if it goes on to
// SetColor.
std::vector<float> ReadColorOr(const JsonNode& parent, const char* key,
                               const std::vector<float>& fallback)
{
    std::optional<JsonNode> found = parent.Find(key);
    return found ? ReadColor(*found) : fallback;
}

// Needs at least four components, as ReadColor returns them; the indices are not checked.
void SetColor(const std::vector<float>& rgba, ScenePack::Color* color)
{
    color->set_r(rgba[0]);
    color->set_g(rgba[1]);
    color->set_b(rgba[2]);
    color->set_a(rgba[3]);
}

Vec3 ReadVec3(const JsonNode& node)
{
    const std::vector<float> values = node.Floats(3);
    return {values[0], values[1], values[2]};
}

Mat4 ReadMatrix(const JsonNode& node)
{
    std::vector<float> values;
    const std::vector<JsonNode> items = node.Items();
    // The size test comes first so that items[0] is not touched in an empty array. Anything but
    // four items led by an array is read as a flat list, so four plain numbers fail with "expected
    // 16 values, found 4".
    if (items.size() == 4 && items[0].Value().is_array())
    {
        for (const JsonNode& row : items)
        {
            const std::vector<float> rowValues = row.Floats(4);
            values.insert(values.end(), rowValues.begin(), rowValues.end());
        }
    }
    else
    {
        values = node.Floats(16);
    }
    Mat4 m;
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

// Appends, so the message should hold no values yet; a second call would leave twice as many.
void SetMatrix(const Mat4& m, ScenePack::Matrix* matrix)
{
    for (float value : m)
    {
        matrix->add_values(value);
    }
}

float ReadPositive(const JsonNode& node)
{
    const float value = node.Float();
    // Tested after the conversion to float, so a number such as 1e-50, which becomes 0 as a float,
    // is refused as well.
    if (!(value > 0))
    {
        node.Fail("expected a number above 0");
    }
    return value;
}

std::string ReadJsonObjectText(const JsonNode& node)
{
    if (!node.Value().is_object())
    {
        node.Fail("expected a JSON object");
    }
    return node.Value().dump();
}

} // namespace scenepack
