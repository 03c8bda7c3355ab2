// The settings tree's paths, its value ownership and its registry text ("1: 0.500000", "2: 50",
// "3: en": the type code, a colon, a blank and the value).
#include "settings/Shared/Node.h"

#include "Utils/Utils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Registry names and data longer than these are skipped by the load.
const DWORD kNameBufferSize = 2048;
const DWORD kDataBufferSize = 2048;

// One step of a path: "a/b/c" gives head "a" and tail "b/c". "a/" has an empty tail and so means
// the same entry as "a".
struct SplitPath
{
    std::string head;
    std::string tail;
};

// Cut at the first '/'; a path without one is all head.
SplitPath Split(const std::string& path)
{
    const size_t slash = path.find('/');
    if (slash == std::string::npos)
        return {path, std::string()};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

REGSAM ViewFlag(bool use64BitView)
{
    // On 64-bit Windows a 32-bit process is otherwise redirected to its own view of some keys; 0
    // keeps the process's default view. Load and save must use the same flag to meet the same
    // keys.
    return use64BitView ? KEY_WOW64_64KEY : 0;
}

std::string TypedValueText(const Node::Value& value)
{
    if (value.type == Node::String)
        return std::to_string(static_cast<unsigned>(Node::String)) + ": " + value.text;
    // Large enough for any float: the longest has a sign, 39 digits, a point and six decimals, 47
    // characters, plus the three of the prefix. Strings have no such bound and are handled above.
    char buffer[64] = {};
    if (value.type == Node::Float)
        snprintf(buffer, sizeof(buffer), "%u: %f", static_cast<unsigned>(Node::Float),
                 static_cast<double>(value.floatValue));
    else
        snprintf(buffer, sizeof(buffer), "%u: %i", static_cast<unsigned>(Node::Int),
                 value.intValue);
    return buffer;
}

bool HasTypedPrefix(const std::string& text)
{
    // "3: " is the shortest text that passes. ParseTypedText relies on this test, as it reads the
    // first character and cuts after the second unchecked.
    return text.size() >= 3 && text[0] >= '1' && text[0] <= '3' && text[1] == ':' && text[2] == ' ';
}

// The value text after "N:": leading white space skipped, cut at the first tab.
std::string ValueTextOf(const std::string& typed)
{
    size_t begin = 2;
    // The cast matters: isspace is undefined for the negative values a plain char can have. "2:
    // 50", a tab and more text gives "50".
    while (begin < typed.size() && std::isspace(static_cast<unsigned char>(typed[begin])))
        ++begin;
    const size_t tab = typed.find('\t', begin);
    return typed.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin);
}

int ParseInt(const std::string& text)
{
    // Decimal, hexadecimal after "0x", octal after a leading "0", as "%i" reads them.
    const long long value = std::strtoll(text.c_str(), nullptr, 0);
    // Clamped instead of wrapped: "3000000000" gives INT_MAX. "0x10" reads as 16, "010" as 8, and
    // a text without a number as 0.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

Node::Value ParseTypedText(const std::string& typed)
{
    const std::string text = ValueTextOf(typed);
    switch (typed[0])
    {
    case '1':
        return Node::Value(std::strtof(text.c_str(), nullptr));
    case '2':
        return Node::Value(ParseInt(text));
    default:
        return Node::Value(text);
    }
}
} // namespace

Node::Value::Value(int value) : intValue(value), type(Int) {}

Node::Value::Value(float value) : floatValue(value), type(Float) {}

Node::Value::Value(const char* value) : text(value ? value : ""), type(String) {}

// The explicit length keeps NULs inside the text.
Node::Value::Value(const char* value, size_t length) : text(value, length), type(String) {}

Node::Value::Value(std::string value) : text(std::move(value)), type(String) {}

// Takes ownership: the node must come from new and belong to no other Value, because the
// destructor deletes it.
Node::Value::Value(Node* node) : child(node), type(SubNode) {}

Node::Value::Value(const Value& other)
    : child(other.child ? new Node(*other.child) : nullptr), floatValue(other.floatValue),
      intValue(other.intValue), text(other.text), type(other.type)
{
}

Node::Value::Value(Value&& other) noexcept
    : child(other.child), floatValue(other.floatValue), intValue(other.intValue),
      text(std::move(other.text)), type(other.type)
{
    // Without this both destructors would delete the child. The moved-from value keeps its type,
    // so a SubNode without a child can exist; SaveEntry allows for it.
    other.child = nullptr;
}

// The by-value parameter serves copy and move assignment alike. The old child is swapped into it
// and deleted when it goes out of scope, after this value is complete.
Node::Value& Node::Value::operator=(Value other) noexcept
{
    std::swap(child, other.child);
    floatValue = other.floatValue;
    intValue = other.intValue;
    text.swap(other.text);
    type = other.type;
    return *this;
}

Node::Value::~Value()
{
    delete child;
}

Node::Node() : m_bUse64BitView(IsWow64()) {}

// Creates what is missing: "a/b" in an empty tree adds a node "a" with an entry "b" in it. Use
// Exists to ask without adding anything.
Node::Value& Node::Get(const std::string& path)
{
    const SplitPath split = Split(path);
    auto found = m_Entries.find(split.head);
    if (found == m_Entries.end())
    {
        Value& entry = m_Entries[split.head];
        if (split.tail.empty())
            return entry;
        entry = Value(new Node());
        return entry.child->Get(split.tail);
    }
    if (split.tail.empty())
        return found->second;
    Node* child = found->second.GetNode();
    // A path cannot run through a plain value: with a number at "a", "a/b" throws and the number
    // stays.
    if (!child)
        throw KeyNotFound();
    return child->Get(split.tail);
}

Node::Value& Node::GetWithFallback(const std::string& path, const std::string& fallbackPath)
{
    // Either call may add an entry. The result is a reference, so writing to it after a fallback
    // changes the fallback's entry.
    Value& value = Get(path);
    if (value.type != Empty)
        return value;
    return Get(fallbackPath);
}

bool Node::Exists(const std::string& path, ValueType type) const
{
    const SplitPath split = Split(path);
    auto found = m_Entries.find(split.head);
    if (found == m_Entries.end())
        return false;
    // The type must match exactly: an Int entry does not exist as a Float.
    if (split.tail.empty())
        return found->second.type == type;
    const Node* child = found->second.GetNode();
    return child && child->Exists(split.tail, type);
}

bool Node::SaveToRegistry(HKEY parent, const std::string& subKey) const
{
    char noClass[] = "";
    HKEY key = nullptr;
    // Creating the sub-nodes' keys below this one needs KEY_CREATE_SUB_KEY on it.
    const REGSAM access = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | ViewFlag(m_bUse64BitView);
    if (RegCreateKeyExA(parent, subKey.c_str(), 0, noClass, 0, access, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // Stops at the first failure, and what was written before it stays. Registry values that have
    // no entry in the tree are not touched.
    for (const auto& entry : m_Entries)
    {
        if (!SaveEntry(key, entry.first, entry.second))
        {
            RegCloseKey(key);
            return false;
        }
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}

bool Node::SaveEntry(HKEY key, const std::string& name, const Value& value) const
{
    if (value.type == SubNode)
        return !value.child || value.child->SaveToRegistry(key, name);
    // Nothing is written for these and the save goes on, so a value already in the registry under
    // this name stays as it is.
    if (value.type == Empty || (value.type == String && value.text.empty()))
        return true;
    const std::string text = TypedValueText(value);
    // The count leaves the NUL out; readers end the text at the count or at a NUL, so the NUL
    // that the system may add reads the same.
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

bool Node::LoadFromRegistry(HKEY parent, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ | ViewFlag(m_bUse64BitView), &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        !LoadSubKeys(key))
    {
        RegCloseKey(key);
        return false;
    }
    // Values come after the sub-keys, so a value with the same name as a sub-key replaces that
    // node. Both are merged into the present tree: entries the registry does not name keep their
    // values.
    LoadValues(key, valueCount);
    RegCloseKey(key);
    return true;
}

bool Node::LoadSubKeys(HKEY key)
{
    char name[kNameBufferSize];
    for (DWORD index = 0; RegEnumKeyA(key, index, name, kNameBufferSize) == ERROR_SUCCESS; ++index)
    {
        // A name with '/' is a path; one that runs through a plain value is skipped.
        try
        {
            Value& entry = Get(name);
            // A plain value already in the tree under this name gives way to a new node. A sub-key
            // named "a/b" fills node "b" inside node "a", while the registry is still opened by
            // the whole name.
            if (!entry.GetNode())
                entry = Value(new Node());
            if (!entry.child->LoadFromRegistry(key, name))
                return false;
        }
        catch (const KeyNotFound&)
        {
        }
    }
    return true;
}

void Node::LoadValues(HKEY key, DWORD valueCount)
{
    std::vector<char> name(kNameBufferSize);
    std::vector<char> data(kDataBufferSize);
    for (DWORD index = 0; index < valueCount; ++index)
    {
        // Both sizes are capacity on the way in and length on the way out, so they have to be set
        // again for each value.
        DWORD nameLength = kNameBufferSize;
        DWORD dataSize = kDataBufferSize;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data.data()), &dataSize) != ERROR_SUCCESS)
            continue;
        // The data need not end in a NUL: the text ends at the returned size or an earlier NUL.
        const size_t size = std::min<size_t>(dataSize, data.size());
        const std::string text(data.data(), strnlen(data.data(), size));
        // The registry type is not asked for; this prefix alone decides whether the data is a
        // setting.
        if (!HasTypedPrefix(text))
            continue;
        try
        {
            // The stored type wins: "2: 50" turns a Float entry into an Int.
            Get(std::string(name.data(), nameLength)) = ParseTypedText(text);
        }
        catch (const KeyNotFound&)
        {
        }
    }
}
