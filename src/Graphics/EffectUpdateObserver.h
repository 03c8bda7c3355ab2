// EffectUpdateObserver: the interface of objects that want to hear that an effect was reloaded.
// An observer is registered with the effect manager for exactly as long as it lives.
#pragma once

#include <memory>

class Effect;

class EffectUpdateObserver
{
public:
    EffectUpdateObserver();
    // A copy is an observer of its own and registers too.
    EffectUpdateObserver(const EffectUpdateObserver& other);
    EffectUpdateObserver& operator=(const EffectUpdateObserver&) { return *this; }
    virtual ~EffectUpdateObserver();

    virtual void OnEffectUpdate(const std::weak_ptr<Effect>& effect) = 0;
};
