// CLuaMetaText: an effect text with Lua blocks between "<lua>" and "</lua>", split into the
// plain pieces and the blocks, and the text the blocks printed. An effect holds and copies one.
#pragma once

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
