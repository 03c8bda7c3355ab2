// The registry of drawable objects that the object-information overlay reads: every object joins
// it when it is made and leaves it when it is destroyed.
#include "Graphics/ObjectInformation.h"

#include <algorithm>

CObjectInformation::CObjectInformation()
{
    ObjectInformationOverlay::Instance().Add(this);
}

// A copy is an object of its own: it registers itself and keeps the source's flag.
CObjectInformation::CObjectInformation(const CObjectInformation& source)
    : informationEnabled(source.informationEnabled)
{
    ObjectInformationOverlay::Instance().Add(this);
}

CObjectInformation::~CObjectInformation()
{
    ObjectInformationOverlay::Instance().Remove(this);
}

ObjectInformationOverlay& ObjectInformationOverlay::Instance()
{
    // Never freed: objects that outlive the program's statics still unregister safely.
    static ObjectInformationOverlay* s_pOverlay = new ObjectInformationOverlay();
    return *s_pOverlay;
}

void ObjectInformationOverlay::Add(CObjectInformation* object)
{
    objects.push_back(object);
}

void ObjectInformationOverlay::Remove(CObjectInformation* object)
{
    auto found = std::find(objects.begin(), objects.end(), object);
    if (found != objects.end())
        objects.erase(found);
    // The selection must not outlive the object it points at.
    if (selected == object)
        selected = nullptr;
}
