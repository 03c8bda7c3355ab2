// The effect Lua state in which meta texts run, the C functions it offers them (print,
// PrintToLog, require and the Variable lookup), the state of the build that is running, and the
// steps that turn a meta effect's text into techniques.
#pragma once

#include "Graphics/LuaMetaText.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
class Effect;
namespace Storage
{
class IStorage;
}

class EffectLuaState
{
public:
    typedef int (*Function)(lua_State*);

    // What one build may take, all its blocks and their requires together: a meta text comes
    // from a file and must not hang or exhaust the renderer. A block that runs past these ends
    // with a Lua error, logged like any other, and so do the blocks after it.
    static constexpr size_t kMemoryLimit = 64u << 20;      // bytes held by the state
    static constexpr int64_t kInstructionLimit = 10000000; // Lua instructions run
    static constexpr size_t kPrintLimit = 16u << 20;       // bytes printed
    static constexpr int kLogLineLimit = 1000;             // PrintToLog calls
    // Bytes the state allocates over its life, freed or not: a string grown piece by piece copies
    // itself at every step, far more work than its instructions count.
    static constexpr size_t kAllocationLimit = 256u << 20;

    EffectLuaState() = default;
    ~EffectLuaState();
    EffectLuaState(const EffectLuaState&) = delete;
    EffectLuaState& operator=(const EffectLuaState&) = delete;

    // The manager's set-up: a new state with the libraries, the variable table and the three
    // functions; require reads its libraries from the given storage.
    void Initialise(Storage::IStorage* libraryStorage);
    // Every build starts from a fresh state: what earlier builds defined is gone.
    void Rebuild();

    void RegisterFunction(Function function, const char* name);
    void RegisterVariableTable();

    lua_State* GetState() const { return m_pState; }
    // True once the state was refused a block for its allocation allowance.
    bool HasSpentAllocation() const { return m_bAllocationSpent; }
    const std::string& GetVariableTableName() const { return m_strVariableTableName; }

private:
    void Open();
    void Close();
    static void* Allocate(void* owner, void* block, size_t oldSize, size_t newSize);

    lua_State* m_pState = nullptr;
    size_t m_nAllocatedBytes = 0;
    size_t m_nAllocationLeft = 0;
    bool m_bAllocationSpent = false;
    std::vector<std::pair<Function, std::string>> m_Functions;
    std::string m_strVariableTableName = "Variable";
};

namespace EffectLua
{
// What the build that is running shares with the C functions; one build runs at a time.
struct BuildState
{
    std::string printBuffer;
    int blockIndex = -1;
    // Left to the build that runs, counted down by the state's count hook, print and
    // PrintToLog.
    int64_t instructionsLeft = 0;
    size_t printBytesLeft = 0;
    int logLinesLeft = 0;
    std::string ownerName;
    const CLuaMetaText::VariableMap* variables = nullptr;
    std::set<std::string> newlyAccessed;
    std::set<std::string> loadedLibraries;
    std::vector<std::string> packagePatterns = {"?.lua", "?"};
    Storage::IStorage* libraryStorage = nullptr;
};

BuildState& GetBuildState();
// Gives the build that is about to run its full allowance of instructions, output and log lines.
void StartBuild();
// The file name of the effect being built, shown by PrintToLog.
void SetOwnerName(const std::string& name);

int VariableIndex(lua_State* state);
int Print(lua_State* state);
int PrintToLog(lua_State* state);
} // namespace EffectLua

// Lua's require for meta texts: runs each named library of the library storage once per build.
int LoadLuaLibraries(lua_State* state);
// The pattern with every "?" replaced by the name.
std::string ExpandLuaPathPattern(const std::string& pattern, const std::string& name);

namespace MetaEffect
{
// Takes the effect's whole text; false when it has no Lua block (it is then plain effect XML and
// the effect is left as it was). A meta effect loses its techniques and gets the Name and the
// single-line Condition of its text.
bool SetMetaText(Effect& effect, const char* text, size_t length);
// Reads the first single-line block "<name>...</name>" of the source text into the effect.
void ReadMetaEffect(Effect& effect, const std::string& blockName);
// Parses the built text into the effect's techniques, name and condition textures.
void Compile(Effect& effect);
} // namespace MetaEffect

// Builds a meta effect in place with no variables, once: the render features that take a meta
// effect by name share that build.
void MakeMetaEffectWithoutStaticVariables(Effect* effect);
