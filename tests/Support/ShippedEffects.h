// Where the tests find the shipped effects: the source tree's folder, read through Wine's Z:
// drive; and a fresh effect manager that lists them in the "CG" set.
#pragma once

#include "Graphics/EffectManager.h"
#include "Utils/Storage.h"

#include <string>

inline std::string ShippedEffectsFolder()
{
    const std::string here = "Z:" __FILE__;
    return here.substr(0, here.rfind("tests/Support/")) + "resources/effects";
}

// The storage, which the caller keeps and removes, is put in front of the others.
inline void UseShippedEffects(Storage::CDiskStorage& storage)
{
    EffectManager::DeleteInstance();
    storage.SetRootDirectory(ShippedEffectsFolder());
    Storage::CMainStorage::GetInstance().AddStorage(&storage, true);
    EffectManager::Instance()->SetMaterialSetName("CG");
}
