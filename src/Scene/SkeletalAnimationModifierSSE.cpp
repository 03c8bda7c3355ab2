// SkeletalAnimationModifierSSE: the per-frame step of the skinning modifier.
#include "Scene/SkeletalAnimationModifierSSE.h"

void SkeletalAnimationModifierSSE::Apply(Object*)
{
    // The vertex blend from the bones' matrices is not in yet: the skinned object keeps the
    // vertices it was loaded with.
    (void)m_pScene;
}
