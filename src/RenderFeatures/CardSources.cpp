// CardSources: the deletion of the objects cards were made from, and the cards' index lists.
#include "RenderFeatures/CardSources.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

namespace CardSources
{
void DeleteObjects(Scene& scene, const std::vector<GeomObject*>& objects)
{
    GeomObject* root = scene.GetRoot();
    for (GeomObject* object : objects)
    {
        scene.RemoveObject(object);
        if (object->parent)
            object->parent->RemoveChild(object);
        // Copied first: AddChild takes each child out of the list being walked.
        const std::vector<Object*> children = object->children;
        for (Object* child : children)
        {
            if (root && root != object)
            {
                Object::AddChild(root, child);
            }
            else
            {
                object->RemoveChild(child);
                child->parent = nullptr;
            }
            if (child->IsGeomObject())
                static_cast<GeomObject*>(child)->SetVisible(false, true);
        }
        delete object;
    }
}

uint32_t* WriteOffsetIndices(uint32_t* out, const uint16_t* pattern, size_t count, uint32_t base)
{
    for (size_t i = 0; i < count; ++i)
        *out++ = pattern[i] + base;
    return out;
}
} // namespace CardSources
