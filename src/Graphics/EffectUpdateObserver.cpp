// Registration of effect observers with the effect manager.
#include "Graphics/EffectUpdateObserver.h"

#include "Graphics/EffectManager.h"

EffectUpdateObserver::EffectUpdateObserver()
{
    EffectManager::Instance()->Register(this);
}

EffectUpdateObserver::EffectUpdateObserver(const EffectUpdateObserver&)
{
    EffectManager::Instance()->Register(this);
}

// An observer that outlives the manager has nothing to leave: making a new manager here, at
// shut-down, would only leak its Lua state.
EffectUpdateObserver::~EffectUpdateObserver()
{
    EffectManager* manager = EffectManager::ExistingInstance();
    if (manager)
        manager->Unregister(this);
}
