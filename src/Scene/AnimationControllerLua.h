// The scripts' AnimationController methods: bodies over a Lua state that read their arguments
// from the top of the stack down, removing each as it is read, and push no result.
#pragma once

struct lua_State;
class AnimationController;
class Object;

namespace AnimationControllerLua
{
// AnimationController:AddAnimation(name, StartTime, EndTime): a matrix animation of the wrapped
// object, the times in frames.
void AddAnimation(lua_State* state, AnimationController& controller, Object* object);
// AnimationController:Start(name, NumberOfCycles, StartForChild, ResetOnEnd).
void Start(lua_State* state, AnimationController& controller);
// AnimationController:Stop(name, StopChildAnimation); the flag is checked but not used.
void Stop(lua_State* state, AnimationController& controller);
} // namespace AnimationControllerLua
