// Typed access to a scene description's JSON values; every failure names the value's place.
#include "JsonNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace scenepack
{
namespace
{
std::string TypeName(const nlohmann::json& value)
{
    return value.type_name();
}

std::string JoinKeys(const std::vector<const char*>& keys)
{
    std::string text;
    for (const char* key : keys)
    {
        text += (text.empty() ? "" : ", ") + std::string(key);
    }
    return text;
}
} // namespace

// The root node has an empty path, which would leave the message without a place, so it is spelled
// out.
DescriptionError::DescriptionError(const std::string& path, const std::string& message)
    : std::runtime_error((path.empty() ? std::string("(top level)") : path) + ": " + message)
{
}

// Keeps a pointer to the value, not a copy, so the parsed document must outlive this node and the
// nodes derived from it.
JsonNode::JsonNode(const nlohmann::json& value, std::string path)
    : m_pValue(&value), m_path(std::move(path))
{
}

// Does not return, so the readers can use a value right after their check without an else branch.
void JsonNode::Fail(const std::string& message) const
{
    throw DescriptionError(m_path, message);
}

void JsonNode::ExpectObject() const
{
    if (!Value().is_object())
    {
        Fail("expected an object, found " + TypeName(Value()));
    }
}

void JsonNode::ExpectArray() const
{
    if (!Value().is_array())
    {
        Fail("expected an array, found " + TypeName(Value()));
    }
}

// Stops at the first unknown member and lists the accepted keys, which turns a misspelled optional
// field into an error instead of a silently used default.
void JsonNode::AllowKeys(const std::vector<const char*>& keys) const
{
    ExpectObject();
    for (const auto& item : Value().items())
    {
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&](const char* key) { return item.key() == key; });
        if (!known)
        {
            Fail("unknown field \"" + item.key() + "\" (known here: " + JoinKeys(keys) + ")");
        }
    }
}

// A member that is present with the value null counts as there.
bool JsonNode::Has(const char* key) const
{
    ExpectObject();
    return Value().contains(key);
}

JsonNode JsonNode::Get(const char* key) const
{
    std::optional<JsonNode> found = Find(key);
    if (!found)
    {
        Fail(std::string("missing field \"") + key + "\"");
    }
    return *found;
}

// Absence gives nullopt, but a node that is not an object still fails. The child's path extends
// this one: key "meshes" under /objects/2 gives /objects/2/meshes.
std::optional<JsonNode> JsonNode::Find(const char* key) const
{
    ExpectObject();
    auto it = Value().find(key);
    if (it == Value().end())
    {
        return std::nullopt;
    }
    return JsonNode(*it, m_path + "/" + key);
}

// Rejects only the case where both are present; having neither is accepted, so a caller that needs
// one must ask for it.
void JsonNode::Forbid(const char* key, const char* otherKey) const
{
    if (Has(key) && Has(otherKey))
    {
        Fail(std::string("\"") + key + "\" and \"" + otherKey + "\" exclude each other");
    }
}

std::vector<JsonNode> JsonNode::Items() const
{
    ExpectArray();
    std::vector<JsonNode> items;
    for (size_t i = 0; i < Value().size(); ++i)
    {
        items.emplace_back(Value()[i], m_path + "/" + std::to_string(i));
    }
    return items;
}

std::vector<JsonNode> JsonNode::Items(size_t size) const
{
    std::vector<JsonNode> items = Items();
    if (items.size() != size)
    {
        Fail("expected " + std::to_string(size) + " values, found " + std::to_string(items.size()));
    }
    return items;
}

std::string JsonNode::String() const
{
    if (!Value().is_string())
    {
        Fail("expected a string, found " + TypeName(Value()));
    }
    return Value().get<std::string>();
}

float JsonNode::Float() const
{
    if (!Value().is_number())
    {
        Fail("expected a number, found " + TypeName(Value()));
    }
    const double value = Value().get<double>();
    // Compared as a double before narrowing, because converting a value outside the float range is
    // undefined. 1e39 fails here; too many digits are merely rounded.
    if (std::fabs(value) > std::numeric_limits<float>::max())
    {
        Fail("number out of the range of a float");
    }
    return static_cast<float>(value);
}

int JsonNode::Int() const
{
    return Int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Accepts a float without a fraction as well, so 3.0 reads as 3 while 3.5 is refused. Both limits
// are inclusive.
int JsonNode::Int(int minimum, int maximum) const
{
    const bool integral =
        Value().is_number_integer() ||
        (Value().is_number_float() && std::floor(Value().get<double>()) == Value().get<double>());
    if (!integral)
    {
        Fail("expected a whole number, found " +
             (Value().is_number() ? Value().dump() : TypeName(Value())));
    }
    // The range is tested on the double, so 3000000000 is refused before the cast to int could
    // overflow; a double holds each 32-bit int exactly.
    const double value = Value().get<double>();
    if (value < minimum || value > maximum)
    {
        Fail("expected a whole number from " + std::to_string(minimum) + " to " +
             std::to_string(maximum) + ", found " + Value().dump());
    }
    return static_cast<int>(value);
}

bool JsonNode::Bool() const
{
    if (!Value().is_boolean())
    {
        Fail("expected true or false, found " + TypeName(Value()));
    }
    return Value().get<bool>();
}

std::vector<float> JsonNode::Floats() const
{
    std::vector<float> values;
    for (const JsonNode& item : Items())
    {
        values.push_back(item.Float());
    }
    return values;
}

std::vector<float> JsonNode::Floats(size_t size) const
{
    // Called only for its check of the length; the items it returns are dropped.
    Items(size);
    return Floats();
}

// The fallback stands in for an absent member only. A member of the wrong type, null included,
// fails instead of being replaced.
float JsonNode::FloatOr(const char* key, float fallback) const
{
    std::optional<JsonNode> found = Find(key);
    return found ? found->Float() : fallback;
}

bool JsonNode::BoolOr(const char* key, bool fallback) const
{
    std::optional<JsonNode> found = Find(key);
    return found ? found->Bool() : fallback;
}

// The fallback also sets the required length: with a fallback of three numbers, [1, 2] fails with
// "expected 3 values, found 2".
std::vector<float> JsonNode::FloatsOr(const char* key, std::vector<float> fallback) const
{
    std::optional<JsonNode> found = Find(key);
    return found ? found->Floats(fallback.size()) : fallback;
}

} // namespace scenepack
