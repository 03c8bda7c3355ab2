// CLuaMetaText: an effect text with Lua blocks between "<lua>" and "</lua>", split into the
// plain pieces and the blocks, and the text the blocks printed. An effect holds and copies one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class EffectLuaState;

class CLuaMetaText
{
public:
    CLuaMetaText() = default;
    CLuaMetaText(const CLuaMetaText&) = default;
    CLuaMetaText& operator=(const CLuaMetaText&) = default;
    ~CLuaMetaText() = default;

    // The caller's meta variables: name -> its integer, or none (reads as 0).
    typedef std::map<std::string, const int32_t*> VariableMap;

    // Rebuilds the pieces, the blocks and the sequence from the source text.
    void SplitBlocks();
    // Runs every block in a fresh Lua state and rebuilds the output text; returns the names read
    // through Variable that the map does not hold.
    std::set<std::string> Update(const VariableMap& variables);

    bool updated = false;               // the output text is current
    EffectLuaState* luaState = nullptr; // the effect manager's Lua state
    std::string openTag = "<lua>";
    std::string closeTag = "</lua>";
    std::string sourceText;              // as stored in the effect file
    std::string outputText;              // the blocks replaced by what they printed
    std::vector<std::string> textPieces; // the text outside the blocks
    std::vector<std::pair<std::string, std::string>> luaBlocks; // code, output of the last run
    std::vector<std::pair<bool, int>> sequence; // is block, index into pieces or blocks
};
