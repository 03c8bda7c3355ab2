// The units' scripts: a damaged script read through the storages and run in the units' state,
// with a budget of instructions and memory, its error listed against its own text; then the
// whole input listed again as an error message of its own.
#include "FuzzReaderFiles.h"

#include "Scripting/UnitController.h"

#include <lua.hpp>

namespace
{
const int kInstructionStep = 10000;
const int kInstructionSteps = 100;
const size_t kMemoryBudget = 64u << 20;

struct Budget
{
    lua_Alloc allocate;
    void* data;
    size_t used;
    int steps;
};

void* AllocateWithinBudget(void* data, void* block, size_t oldSize, size_t newSize)
{
    Budget& budget = *static_cast<Budget*>(data);
    const size_t before = block ? oldSize : 0;
    if (newSize > before && budget.used + (newSize - before) > kMemoryBudget)
        return nullptr;
    void* result = budget.allocate(budget.data, block, oldSize, newSize);
    if (result || newSize == 0)
        budget.used = budget.used - before + newSize;
    return result;
}

Budget* s_pBudget = nullptr;

void CountInstructions(lua_State* state, lua_Debug*)
{
    if (++s_pBudget->steps > kInstructionSteps)
        luaL_error(state, "instruction budget spent");
}

void RunScript(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    Fuzz::WriteScratchFile(context, "Units.lua", input);
    Fuzz::ScratchStorage storage(Fuzz::ScratchPath(context, ""));
    UnitController controller;
    if (!controller.CreateLuaState())
        return;
    lua_State* state = controller.m_pLuaState;
    UnitController::RegisterNativeFunctions(state);
    Budget budget{nullptr, nullptr, 0, 0};
    budget.allocate = lua_getallocf(state, &budget.data);
    lua_setallocf(state, &AllocateWithinBudget, &budget);
    s_pBudget = &budget;
    lua_sethook(state, &CountInstructions, LUA_MASKCOUNT, kInstructionStep);

    std::vector<char> text;
    UnitController::RunLuaFiles(state, "Units.lua", &text);
    if (!text.empty())
        UnitController::ReportLuaError("Units.lua", text.data(), text.data());
    lua_close(state);
    s_pBudget = nullptr;
}

const bool registered = Fuzz::RegisterTarget(
    {"lua-scripts", {"tests/Fuzz/seeds/lua"}, "*.lua", Fuzz::InputKind::Text, RunScript});
} // namespace
