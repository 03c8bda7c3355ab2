// The settings tree: named entries holding a float, an int, a text or a child node, addressed by
// slash-separated paths and kept in the registry as sub-keys and typed REG_SZ texts.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <windows.h>

class Node
{
public:
    // The codes are the registry form's type prefix ("1: ", "2: ", "3: ").
    enum ValueType
    {
        SubNode = 0,
        Float = 1,
        Int = 2,
        String = 3,
        Empty = 4
    };

    // Thrown by Get when a path runs through an entry that is not a sub-node.
    class KeyNotFound
    {
    };

    // One entry. The fields the type does not use are zero or empty. The value owns its child:
    // replacing or destroying a sub-node entry destroys the child, and a copy copies the subtree.
    struct Value
    {
        Node* child = nullptr;
        float floatValue = 0.0f;
        int intValue = 0;
        std::string text;
        ValueType type = Empty;

        Value() = default;
        Value(int value);
        Value(float value);
        Value(const char* value);
        Value(const char* value, size_t length);
        Value(std::string value);
        // Takes ownership of the child.
        explicit Value(Node* node);

        Value(const Value& other);
        Value(Value&& other) noexcept;
        Value& operator=(Value other) noexcept;
        ~Value();

        ValueType GetType() const { return type; }
        int GetInt() const { return type == Int ? intValue : 0; }
        float GetFloat() const { return type == Float ? floatValue : 0.0f; }
        std::string GetString() const { return type == String ? text : std::string(); }
        Node* GetNode() const { return type == SubNode ? child : nullptr; }
        bool GetBool() const { return type == Int && intValue != 0; }
    };

    Node();

    // The entry the path names, created Empty when missing, with the sub-nodes on the way.
    Value& Get(const std::string& path);
    // Get(path), or Get(fallbackPath) when the first entry is Empty; both entries exist after.
    Value& GetWithFallback(const std::string& path, const std::string& fallbackPath);
    // Whether the path names an existing entry of exactly that type; creates nothing.
    bool Exists(const std::string& path, ValueType type) const;

    // Writes every entry under parent\subKey; deletes nothing. False on the first failure.
    bool SaveToRegistry(HKEY parent, const std::string& subKey) const;
    // Overlays the typed texts and sub-keys of parent\subKey onto the tree; false, with the tree
    // unchanged, when the key cannot be opened.
    bool LoadFromRegistry(HKEY parent, const std::string& subKey);

private:
    bool SaveEntry(HKEY key, const std::string& name, const Value& value) const;
    bool LoadSubKeys(HKEY key);
    void LoadValues(HKEY key, DWORD valueCount);

    // Ordered by plain byte comparison: the order in which entries are saved.
    std::map<std::string, Value> m_Entries;
    // Set from IsWow64: a 32-bit process then reaches the 64-bit renderer's keys.
    bool m_bUse64BitView = false;
};
