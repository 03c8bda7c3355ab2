// ObjectModifier: the interface of the per-object behaviours (skinning, head rotation, noise)
// that the tree update applies to an object once a frame, in the order of its modifier list, and
// the steps some of them take once the whole tree is placed.
#pragma once

#include <string>

class Object;

class ObjectModifier
{
public:
    // The per-frame step for the object whose modifier list holds this modifier.
    virtual void Apply(Object* object) = 0;
    // Whether the tree update also calls ApplyAfterTree, once the whole tree it walks has been
    // animated and placed this frame: the step for what reads other objects' world matrices.
    virtual bool HasStepAfterTree() const { return false; }
    virtual void ApplyAfterTree(Object*) {}
    virtual std::string GetTypeName();

protected:
    // Each kind is destroyed through its own type by whoever made it; object lists only
    // point at modifiers and never delete them.
    ~ObjectModifier() = default;
};
