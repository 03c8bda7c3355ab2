// The coroutine call: every script function the engine calls runs in a fresh coroutine, kept in
// a named global, created and resumed under lua_pcall, so that its errors are reported and never
// stop the frame.
#pragma once

#include <string>

struct lua_State;

namespace LuaCoroutine
{
enum class Outcome
{
    Finished,     // returned, or yielded and was abandoned
    CreateFailed, // coroutine.create refused the value (a missing function)
    ResumeFailed, // coroutine.resume itself failed
    Raised        // the function raised an error; the message is in the result
};

struct Result
{
    Outcome outcome = Outcome::Finished;
    std::string message;
};

// The text of an error value: a string or number as it stands, anything else named by its type
// the way Lua's own interpreter does.
std::string ErrorText(lua_State* state, int index);

// Pushes owner[name] (owner at an index of the stack, or LUA_GLOBALSINDEX for a global) read
// the way a script reads it, through the owner's metatable; nil when the read itself fails.
void PushField(lua_State* state, int owner, const char* name);

// Runs the value at `function` in a new coroutine stored as the global `global`, resumed with
// the value at `argument` (absolute indices). The two failures of the call itself are logged
// ("LUA: %s\n"); a raised error is left to the caller, whose wording differs. When
// `resumeAfterFailedCreate` is set, a failed create stores the message as the global and the
// resume of that message is tried and logged as well. Leaves the stack as it found it.
Result Call(lua_State* state, int function, int argument, const char* global,
            bool resumeAfterFailedCreate = false);
} // namespace LuaCoroutine
