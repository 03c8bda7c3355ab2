// The effect Lua state with its C functions, require through the library storage, the reading of
// a meta effect's Name and Condition blocks, and the compile of the built text.
#include "Graphics/EffectLuaState.h"

#include "Graphics/Effect.h"
#include "Graphics/EffectParser.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"
#include "Utils/Utils.h"
#include "Utils/XmlNesting.h"

#include <lua.hpp>
#include <luajit.h>
#include <tinyxml.h>

#include <cstdlib>

namespace
{
// How often the count hook looks at the build's instruction allowance.
const int kHookInterval = 1000;

// Raised with no C++ object alive in the caller's frame: Lua's error unwinds past it.
int RaiseError(lua_State* state, const char* message)
{
    // Lua copies the message, so a caller may pass text it does not own for long. lua_error does
    // not come back; the return only satisfies the signature of a C function.
    lua_pushstring(state, message);
    return lua_error(state);
}

int RaiseIncorrectArgument(lua_State* state)
{
    return RaiseError(state, "incorrect argument");
}

// An error outside any protected call, as the standard state reports it before Lua ends the
// process.
int Panic(lua_State* state)
{
    const char* message = lua_tostring(state, -1);
    g_Log.Print("PANIC: unprotected error in call to Lua API (%s)\n",
                message ? message : "(error object is not a string)");
    return 0;
}

void CountInstructions(lua_State* state, lua_Debug*)
{
    // The allowance belongs to the build, not to one block, so it runs on from block to block
    // until StartBuild refills it. With 10000000 instructions and 1000 per call, the 10000th call
    // leaves exactly 0 and passes, and the 10001st raises the error. The count then stays below
    // zero, so code that catches the error is stopped again at the next call of the hook.
    EffectLua::BuildState& build = EffectLua::GetBuildState();
    build.instructionsLeft -= kHookInterval;
    if (build.instructionsLeft < 0)
        RaiseError(state, "the build ran past its instruction limit");
}

// Lua expects its luaopen functions to be called from Lua with the library name as argument, not
// directly from C. lua_call is unprotected: an error while a library opens goes to Panic.
void OpenLibrary(lua_State* state, lua_CFunction open, const char* name)
{
    lua_pushcfunction(state, open);
    lua_pushstring(state, name);
    lua_call(state, 1, 0);
}

void RunLibraryFile(lua_State* state, Storage::IStorage* storage, const std::string& name)
{
    Storage::IStorageFile* file = storage->Open(name.c_str());
    if (!file)
        return;
    uint32_t size = file->GetSize();
    // The bytes are copied because the file is released and closed before Lua runs them. The
    // library may itself call require and open further files of the same storage.
    std::string code(static_cast<const char*>(file->GetData(static_cast<int32_t>(size))), size);
    file->ReleaseData();
    storage->Close(file);

    // The chunk may return any number of values, or leave an error message. Restoring the saved
    // top drops them, so the arguments of the require call that led here keep their places.
    int top = lua_gettop(state);
    int status = luaL_loadbuffer(state, code.c_str(), code.size(), name.c_str());
    // The protected call stops an error inside the library here: it is logged, and the block that
    // asked for the library goes on.
    if (status == 0)
        status = lua_pcall(state, 0, LUA_MULTRET, 0);
    if (status != 0)
    {
        g_Log.Print("Error LoadLuaLibraries in file '%s' = %i \n", name.c_str(), 1);
        const char* message = lua_tostring(state, -1);
        g_Log.Print("Error message: %s\n", message ? message : "(error object is not a string)");
    }
    lua_settop(state, top);
}

void RequireLibrary(lua_State* state, const std::string& name)
{
    EffectLua::BuildState& build = EffectLua::GetBuildState();
    // Every pattern is tried, even after one has matched. With the patterns "?.lua" and "?", the
    // name "util" runs the files found for "util.lua" and then those found for "util".
    for (const std::string& pattern : build.packagePatterns)
    {
        std::string fileName = ExpandLuaPathPattern(pattern, name);
        // The name is recorded before the file runs, so two libraries that require each other do
        // not recurse without end. A name for which no file is found is recorded too and is not
        // searched again.
        if (!build.loadedLibraries.insert(fileName).second)
            continue;
        if (!build.libraryStorage)
            continue;
        // The name is a file name: a dot in it is a dot, not any character.
        std::vector<std::string> found;
        build.libraryStorage->FindFiles(EscapeRegex(fileName).c_str(), &found);
        for (const std::string& file : found)
            RunLibraryFile(state, build.libraryStorage, file);
    }
}

// The first single-line "<name>...</name>" of the text, from the open tag to the close tag, the
// way a lazy pattern whose dot stops at line ends finds it.
bool FindSingleLineBlock(const std::string& text, const std::string& blockName, size_t& position,
                         std::string& block)
{
    // For the text "<Name>a\n</Name><Name>b</Name>" the first open tag is at 0 and its close tag
    // at 8, but the line ends at 7, so it is passed over. The open tag at 15 closes on its own
    // line: block becomes "<Name>b</Name>" and position 29, where the next search can start.
    const std::string open = "<" + blockName + ">";
    const std::string close = "</" + blockName + ">";
    for (size_t start = text.find(open, position); start != std::string::npos;
         start = text.find(open, start + 1))
    {
        size_t contentStart = start + open.size();
        size_t end = text.find(close, contentStart);
        // No close tag after this open tag means none after a later one either, so the search can
        // end.
        if (end == std::string::npos)
            return false;
        size_t lineEnd = text.find_first_of("\r\n", contentStart);
        if (lineEnd != std::string::npos && lineEnd < end)
            continue;
        block = text.substr(start, end + close.size() - start);
        position = end + close.size();
        return true;
    }
    return false;
}

std::string TinyXmlElementText(const TiXmlElement* element)
{
    // Only a first child that is text counts. A null element, an empty element or one that begins
    // with a child element gives an empty string.
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    if (!first || !first->ToText())
        return std::string();
    return first->ValueStr();
}

void ReadConditionBlock(Effect& effect, const std::string& block)
{
    // The parser's own Condition reading, over the block alone.
    Effect conditions;
    EffectParser parser;
    // The block is wrapped in a root element of its own, so the parser sees a whole effect. The
    // result goes to a temporary Effect, and only the condition textures are carried over, added
    // to those already there.
    std::string text = "<Effect>" + block + "</Effect>";
    parser.ParseText(text.c_str(), text.size(), conditions);
    for (const Effect::ConditionTexture& texture : conditions.GetConditionTextures())
        effect.AddConditionTexture(texture.first, texture.second);
}
} // namespace

// --- The Lua state -----------------------------------------------------------

EffectLuaState::~EffectLuaState()
{
    Close();
}

// Counts what the state holds and refuses what would take it past its limit: Lua then raises
// "not enough memory" in the block that asked.
// Every growth also draws on the allocation allowance, which frees never give back.
void* EffectLuaState::Allocate(void* owner, void* block, size_t oldSize, size_t newSize)
{
    EffectLuaState& luaState = *static_cast<EffectLuaState*>(owner);
    size_t& allocated = luaState.m_nAllocatedBytes;
    // With no block there is nothing held, whatever old size Lua passes. Growing a block from 100
    // to 150 bytes adds 50 to the held bytes and takes 50 from the allowance; shrinking it to 40
    // then lowers the held bytes by 110 and leaves the allowance alone.
    const size_t held = block ? oldSize : 0;
    if (newSize == 0)
    {
        std::free(block);
        allocated -= held;
        return nullptr;
    }
    const size_t growth = newSize > held ? newSize - held : 0;
    // The subtraction cannot wrap: a request is granted only while the total stays within
    // kMemoryLimit, so allocated is never above it.
    if (growth > kMemoryLimit - allocated)
        return nullptr;
    if (growth > luaState.m_nAllocationLeft)
    {
        luaState.m_bAllocationSpent = true;
        return nullptr;
    }
    void* moved = std::realloc(block, newSize);
    // When realloc fails the old block is still valid and still held, so neither counter changes.
    if (moved)
    {
        allocated = allocated - held + newSize;
        luaState.m_nAllocationLeft -= growth;
    }
    return moved;
}

void EffectLuaState::Open()
{
    // The counters must be set before lua_newstate, which already allocates through Allocate. The
    // state keeps this object's address as the owner, so the object must stay where it is while
    // the state is open.
    m_nAllocatedBytes = 0;
    m_nAllocationLeft = kAllocationLimit;
    m_bAllocationSpent = false;
    m_pState = lua_newstate(Allocate, this);
    if (!m_pState)
    {
        g_Log.Error("Failed to create the effect Lua state.\n");
        return;
    }
    lua_atpanic(m_pState, Panic);
    // Compiled traces never call the count hook: the interpreter alone keeps a runaway loop
    // countable, and meta texts are far too short to miss the compiler.
    luaJIT_setmode(m_pState, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(m_pState, CountInstructions, LUA_MASKCOUNT, kHookInterval);
    // The base library brings its own print, which the registered one replaces afterwards. The
    // package library is not opened, so the require that meta texts see is the registered one.
    OpenLibrary(m_pState, luaopen_base, "");
    OpenLibrary(m_pState, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(m_pState, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(m_pState, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(m_pState, luaopen_os, LUA_OSLIBNAME);
}

void EffectLuaState::Close()
{
    if (!m_pState)
        return;
    // lua_close frees its blocks through Allocate, so the counters of this object must still be
    // alive. Clearing the pointer lets Close be called again without effect.
    lua_close(m_pState);
    m_pState = nullptr;
}

void EffectLuaState::Initialise(Storage::IStorage* libraryStorage)
{
    Close();
    // The list is emptied first, or a second set-up would enter the same functions twice.
    m_Functions.clear();
    Open();
    EffectLua::GetBuildState().libraryStorage = libraryStorage;
    RegisterVariableTable();
    RegisterFunction(EffectLua::PrintToLog, "PrintToLog");
    RegisterFunction(LoadLuaLibraries, "require");
    RegisterFunction(EffectLua::Print, "print");
}

void EffectLuaState::Rebuild()
{
    Close();
    Open();
    RegisterVariableTable();
    if (!m_pState)
        return;
    // The functions are registered directly, because RegisterFunction would append to the list
    // this loop is walking.
    for (const std::pair<Function, std::string>& entry : m_Functions)
        lua_register(m_pState, entry.second.c_str(), entry.first);
}

void EffectLuaState::RegisterFunction(Function function, const char* name)
{
    // The entry is kept even when there is no state, so that a later Rebuild can register it.
    m_Functions.emplace_back(function, name);
    if (m_pState)
        lua_register(m_pState, name, function);
}

// Reading a field the table does not hold calls __variable_index.
void EffectLuaState::RegisterVariableTable()
{
    if (!m_pState || m_strVariableTableName.empty())
        return;
    // One reference to the table goes to the global, and the other stays on the stack to receive
    // the metatable. The final pop removes it and leaves the stack as it was.
    lua_newtable(m_pState);
    lua_pushvalue(m_pState, -1);
    lua_setglobal(m_pState, m_strVariableTableName.c_str());
    lua_register(m_pState, "__variable_index", EffectLua::VariableIndex);
    lua_newtable(m_pState);
    lua_pushcfunction(m_pState, EffectLua::VariableIndex);
    lua_setfield(m_pState, -2, "__index");
    lua_setmetatable(m_pState, -2);
    lua_pop(m_pState, 1);
}

// --- C functions -------------------------------------------------------------

namespace EffectLua
{
namespace
{
// A name the caller's map does not hold reads as 0 and is reported back.
lua_Number ReadVariable(const std::string& name)
{
    BuildState& build = GetBuildState();
    if (build.variables)
    {
        auto found = build.variables->find(name);
        // A name that is in the map without a value reads as 0 but is not reported as newly
        // accessed.
        if (found != build.variables->end())
            return found->second ? *found->second : 0;
    }
    build.newlyAccessed.insert(name);
    return 0;
}
} // namespace

BuildState& GetBuildState()
{
    static BuildState state;
    return state;
}

void StartBuild()
{
    // Only the allowances are refilled. The print buffer, the accessed names and the loaded
    // libraries are left alone, and the allocation allowance is renewed by Open instead.
    BuildState& build = GetBuildState();
    build.instructionsLeft = EffectLuaState::kInstructionLimit;
    build.printBytesLeft = EffectLuaState::kPrintLimit;
    build.logLinesLeft = EffectLuaState::kLogLineLimit;
}

void SetOwnerName(const std::string& name)
{
    GetBuildState().ownerName = name;
}

int VariableIndex(lua_State* state)
{
    // Lua passes the table at index 1 and the key at index 2. A key that is neither string nor
    // number comes back as its own value. The result is not stored in the table, so the next read
    // of the same name calls this function again.
    int type = lua_type(state, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        lua_pushvalue(state, 2);
        return 1;
    }
    // A copy is converted: turning the key itself into a string would disturb Lua's lookup.
    lua_pushvalue(state, 2);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // Numbers are looked up by their text, so Variable[1] asks for the name "1". The temporary
    // string is gone by the end of this statement, before Lua is called again.
    lua_Number value = ReadVariable(std::string(text, length));
    lua_pop(state, 1);
    lua_pushnumber(state, value);
    return 1;
}

int Print(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        // lua_isstring also accepts numbers; nil, booleans and tables raise the error. Arguments
        // before the refused one are already in the buffer.
        if (!lua_isstring(state, i))
            return RaiseIncorrectArgument(state);
        size_t length = 0;
        const char* text = lua_tolstring(state, i, &length);
        BuildState& build = GetBuildState();
        // The test comes before the subtraction because the counter is unsigned and would wrap.
        // Pieces are joined without separator or line end: print("a", 1) adds "a1".
        if (length > build.printBytesLeft)
            return RaiseError(state, "the build printed past its output limit");
        build.printBytesLeft -= length;
        build.printBuffer.append(text, length);
    }
    return 0;
}

int PrintToLog(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        if (!lua_isstring(state, i))
            return RaiseIncorrectArgument(state);
        BuildState& build = GetBuildState();
        // Each argument costs one line of the allowance, so a call with three arguments takes
        // three. The 1000th line is still written and the 1001st raises the error.
        if (--build.logLinesLeft < 0)
            return RaiseError(state, "the build wrote past its PrintToLog line limit");
        g_Log.Print("%s(%i) ", build.ownerName.c_str(), build.blockIndex);
        g_Log.Print("- %s \n", lua_tostring(state, i));
    }
    return 0;
}
} // namespace EffectLua

int LoadLuaLibraries(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        if (!lua_isstring(state, i))
            return RaiseIncorrectArgument(state);
        RequireLibrary(state, lua_tostring(state, i));
    }
    // No value is returned to Lua, so a library offers its functions to the block through globals.
    return 0;
}

std::string ExpandLuaPathPattern(const std::string& pattern, const std::string& name)
{
    // The pattern "lib/?.lua" with the name "fog" gives "lib/fog.lua". A "?" inside the name is
    // not expanded again.
    std::string result;
    for (char c : pattern)
    {
        if (c == '?')
            result += name;
        else
            result += c;
    }
    return result;
}

// --- Meta effects ------------------------------------------------------------

namespace MetaEffect
{
bool SetMetaText(Effect& effect, const char* text, size_t length)
{
    CLuaMetaText& meta = effect.GetMetaText();
    meta.sourceText = length ? std::string(text, length) : std::string();
    meta.updated = false;
    meta.SplitBlocks();
    if (meta.luaBlocks.empty())
        return false;
    // The old contents go before the blocks are read, because the Condition reading adds to the
    // list rather than replacing it.
    effect.SetName(std::string());
    effect.GetTechniques().clear();
    effect.ClearConditionTextures();
    effect.SetMetaEffect(true);
    ReadMetaEffect(effect, "Name");
    ReadMetaEffect(effect, "Condition");
    return true;
}

void ReadMetaEffect(Effect& effect, const std::string& blockName)
{
    const std::string& text = effect.GetMetaText().sourceText;
    size_t position = 0;
    std::string block;
    if (!FindSingleLineBlock(text, blockName, position, block))
        return;
    if (blockName == "Name")
    {
        TiXmlDocument document;
        // A block nested too deeply is not parsed. The document then has no root element, and the
        // effect gets an empty name.
        if (XmlNestingDepth(block.data(), block.size()) <= kMaxXmlNesting)
            document.Parse(block.c_str());
        effect.SetName(TinyXmlElementText(document.RootElement()));
    }
    else if (blockName == "Condition")
        ReadConditionBlock(effect, block);
    else
        g_Log.Error("unknown block name '%s' in meta effect \n", blockName.c_str());

    // position now lies behind the first block, so this finds only a further one. It is reported
    // and its textures are not taken.
    std::string second;
    if (blockName == "Condition" && FindSingleLineBlock(text, blockName, position, second))
        g_Log.Error("second %s block in meta effect \n", blockName.c_str());
}

void Compile(Effect& effect)
{
    EffectParser parser;
    // The condition textures read from the source text are dropped here, since the built text
    // supplies its own and they would otherwise stand beside the old ones.
    effect.ClearConditionTextures();
    effect.GetTechniques().clear();
    const std::string& text = effect.GetMetaText().outputText;
    parser.ParseText(text.c_str(), text.size(), effect);
    if (!parser.GetMessages().empty())
    {
        g_Log.Print("Messages on load meta effect %s:\n", effect.GetName().c_str());
        for (const std::string& message : parser.GetMessages())
            g_Log.Print("%s\n", message.c_str());
    }
    // The effect counts as compiled even when the parser had messages, so a faulty text is not
    // parsed again at every request.
    effect.SetCompiled(true);
}
} // namespace MetaEffect

void MakeMetaEffectWithoutStaticVariables(Effect* effect)
{
    if (!effect || !effect->IsMetaEffect())
        return;
    CLuaMetaText& meta = effect->GetMetaText();
    if (!meta.updated)
    {
        // New text makes the techniques of an earlier compile stale, so the flag is cleared and
        // the step below parses again. Names the text asked for are only logged: they read as 0,
        // and the effect is compiled all the same.
        effect->SetCompiled(false);
        if (!meta.Update(CLuaMetaText::VariableMap()).empty())
            g_Log.Print(
                "Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n");
    }
    if (!effect->IsCompiled())
        MetaEffect::Compile(*effect);
}
