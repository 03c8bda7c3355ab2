// Registration of device objects with the device-state cache.
#include "Graphics/DeviceObject.h"

#include "Graphics/DeviceStateCache.h"

CDeviceObject::CDeviceObject()
{
    DeviceStateCache::Instance()->AddDeviceObject(this);
}

CDeviceObject::CDeviceObject(const CDeviceObject&)
{
    DeviceStateCache::Instance()->AddDeviceObject(this);
}

CDeviceObject::~CDeviceObject()
{
    DeviceStateCache::Instance()->RemoveDeviceObject(this);
}
