// The registry of drawable objects that the object-information overlay reads.
#include "Graphics/ObjectInformation.h"

CObjectInformation::CObjectInformation() {}
CObjectInformation::CObjectInformation(const CObjectInformation&) {}
CObjectInformation::~CObjectInformation() {}

ObjectInformationOverlay& ObjectInformationOverlay::Instance()
{
    static ObjectInformationOverlay* s_pOverlay = new ObjectInformationOverlay();
    return *s_pOverlay;
}

void ObjectInformationOverlay::Add(CObjectInformation*) {}
void ObjectInformationOverlay::Remove(CObjectInformation*) {}
