// Splitting a meta text into its plain pieces and Lua blocks, and running the blocks into the
// output text.
#include "Graphics/LuaMetaText.h"

#include "Graphics/EffectLuaState.h"
#include "Utils/Log.h"

#include <lua.hpp>

namespace
{
// The blocks' text goes into effect XML read on Windows: every bare line feed gets its
// carriage return.
std::string WithCarriageReturns(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

void LogBlockFailure(const std::string& code, const char* message)
{
    g_Log.Print("Error CLuaMetaText::Update in block:\n");
    // The code is written as it stands: it may hold percent signs.
    g_Log.Write(code);
    g_Log.Write("\n");
    g_Log.Print("Error message: %s\n", message ? message : "(error object is not a string)");
}

void RunBlock(const EffectLuaState* luaState, const std::string& code)
{
    lua_State* state = luaState ? luaState->GetState() : nullptr;
    if (!state)
    {
        LogBlockFailure(code, "no effect Lua state");
        return;
    }
    // The chunk is named by its code, so Lua's messages quote the start of the block.
    int status = luaL_loadbuffer(state, code.data(), code.size(), code.c_str());
    if (status == 0)
        status = lua_pcall(state, 0, LUA_MULTRET, 0);
    // Lua reports a refused allocation as "not enough memory", whichever limit refused it.
    if (status != 0)
        LogBlockFailure(code, luaState->HasSpentAllocation()
                                  ? "the build allocated past its allocation limit"
                                  : lua_tostring(state, -1));
    lua_settop(state, 0);
}
} // namespace

// A block ends at the first close tag after its open tag, so tags do not nest. The tags are found
// by plain search: a pattern with a lazy "[\s\S]*?" recurses once per character in the standard
// library and overflows the stack on a long block.
void CLuaMetaText::SplitBlocks()
{
    textPieces.clear();
    luaBlocks.clear();
    sequence.clear();
    size_t position = 0;
    while (!openTag.empty() && !closeTag.empty())
    {
        size_t open = sourceText.find(openTag, position);
        if (open == std::string::npos)
            break;
        size_t codeStart = open + openTag.size();
        size_t close = sourceText.find(closeTag, codeStart);
        if (close == std::string::npos)
            break;
        if (open > position)
        {
            sequence.emplace_back(false, static_cast<int>(textPieces.size()));
            textPieces.push_back(sourceText.substr(position, open - position));
        }
        sequence.emplace_back(true, static_cast<int>(luaBlocks.size()));
        luaBlocks.emplace_back(sourceText.substr(codeStart, close - codeStart), std::string());
        position = close + closeTag.size();
    }
    if (position < sourceText.size())
    {
        sequence.emplace_back(false, static_cast<int>(textPieces.size()));
        textPieces.push_back(sourceText.substr(position));
    }
}

std::set<std::string> CLuaMetaText::Update(const VariableMap& variables)
{
    if (!luaBlocks.empty() && luaState)
        luaState->Rebuild();
    EffectLua::BuildState& build = EffectLua::GetBuildState();
    build.loadedLibraries.clear();
    build.variables = &variables;
    build.newlyAccessed.clear();
    EffectLua::StartBuild();

    for (size_t i = 0; i < luaBlocks.size(); ++i)
    {
        build.blockIndex = static_cast<int>(i);
        build.printBuffer.clear();
        RunBlock(luaState, luaBlocks[i].first);
        luaBlocks[i].second = WithCarriageReturns(build.printBuffer);
    }
    build.variables = nullptr;

    outputText.clear();
    for (const std::pair<bool, int>& entry : sequence)
        outputText += entry.first ? luaBlocks[entry.second].second : textPieces[entry.second];
    updated = true;
    return build.newlyAccessed;
}
