// A JSON value of a scene description together with its place in the document (a JSON pointer
// such as /objects/2/meshes/0), so that every complaint about the input names where it is.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenepack
{

// Bad input: the place in the description and what is wrong there.
class DescriptionError : public std::runtime_error
{
public:
    DescriptionError(const std::string& path, const std::string& message);
};

class JsonNode
{
public:
    JsonNode(const nlohmann::json& value, std::string path);

    const nlohmann::json& Value() const { return *m_pValue; }
    const std::string& Path() const { return m_path; }
    [[noreturn]] void Fail(const std::string& message) const;

    // Objects. AllowKeys rejects any member not listed.
    void AllowKeys(const std::vector<const char*>& keys) const;
    bool Has(const char* key) const;
    JsonNode Get(const char* key) const;
    std::optional<JsonNode> Find(const char* key) const;
    void Forbid(const char* key, const char* otherKey) const;

    // Arrays.
    std::vector<JsonNode> Items() const;
    std::vector<JsonNode> Items(size_t size) const;

    // Scalars and small arrays of numbers.
    std::string String() const;
    float Float() const;
    int Int() const;
    int Int(int minimum, int maximum) const;
    bool Bool() const;
    std::vector<float> Floats() const;
    std::vector<float> Floats(size_t size) const;

    // Members with a default when absent.
    float FloatOr(const char* key, float fallback) const;
    bool BoolOr(const char* key, bool fallback) const;
    std::vector<float> FloatsOr(const char* key, std::vector<float> fallback) const;

private:
    void ExpectObject() const;
    void ExpectArray() const;

    const nlohmann::json* m_pValue;
    std::string m_path;
};

} // namespace scenepack
