// CDeviceObject: base of every owner of default-pool Direct3D resources; listed by the
// device-object registry from construction to destruction so that a device reset can reach it.
#pragma once

class CDeviceObject
{
public:
    CDeviceObject();
    // A copy is a new object of its own and is listed as well.
    CDeviceObject(const CDeviceObject&);
    CDeviceObject& operator=(const CDeviceObject&) { return *this; }
    virtual ~CDeviceObject();

    // Called before the device is reset (and at shut-down): release every default-pool
    // resource and stay able to make it again.
    virtual void ReleaseDeviceResources() = 0;
    // Called after a successful reset, in construction order; objects that make their
    // resources again on next use need not override it.
    virtual void RestoreDeviceResources() {}
};
