// Registration of device objects with the device-object registry.
#include "Graphics/DeviceObject.h"

#include "Graphics/DeviceObjectRegistry.h"

// Constructors append the object's address to the registry and the destructor erases it, so a
// reset's rounds never reach a destroyed object.
CDeviceObject::CDeviceObject()
{
    DeviceObjectRegistry::Instance()->AddDeviceObject(this);
}

CDeviceObject::CDeviceObject(const CDeviceObject&)
{
    DeviceObjectRegistry::Instance()->AddDeviceObject(this);
}

CDeviceObject::~CDeviceObject()
{
    DeviceObjectRegistry::Instance()->RemoveDeviceObject(this);
}
