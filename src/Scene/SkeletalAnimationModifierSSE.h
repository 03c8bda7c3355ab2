// SkeletalAnimationModifierSSE: the modifier that skins one software-skinned geometry object
// from its bone objects; the animation controller makes it and shares its ownership.
#pragma once

#include "Scene/ObjectModifier.h"

class Scene;

class SkeletalAnimationModifierSSE final : public ObjectModifier
{
public:
    // Bones are looked up by name in the scene.
    explicit SkeletalAnimationModifierSSE(Scene* scene) : m_pScene(scene) {}

    void Apply(Object* object) override;

private:
    Scene* m_pScene;
};
