// DeviceObjectRegistry: the process-wide list of device objects and the one way into a device
// reset, which releases every default-pool resource before the reset and restores it after.
#pragma once

#include <d3d9.h>
#include <vector>

class CDeviceObject;

class DeviceObjectRegistry
{
public:
    static DeviceObjectRegistry* Instance();

    // The device-object list, in construction order; CDeviceObject keeps it up to date.
    void AddDeviceObject(CDeviceObject* object);
    void RemoveDeviceObject(CDeviceObject* object);
    const std::vector<CDeviceObject*>& GetDeviceObjects() const { return m_DeviceObjects; }
    // What a reset does first; also the shut-down's release round.
    void ReleaseDeviceObjects();

    // Releases every device object's default-pool resources and resets the device; on success
    // the state cache reloads the defaults and the device objects restore their resources. A
    // failure is logged and returned at once: pacing the retry is the caller's business.
    HRESULT ResetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* presentParameters);
    // The reset that hands the screen back before the device goes (windowed for an error
    // message, or the desktop at exit): released first, nothing restored, nothing logged.
    HRESULT ResetForShutDown(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* presentParameters);

private:
    DeviceObjectRegistry() = default;
    DeviceObjectRegistry(const DeviceObjectRegistry&) = delete;
    DeviceObjectRegistry& operator=(const DeviceObjectRegistry&) = delete;

    HRESULT ReleaseAndReset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS& presentParameters);
    void RestoreDeviceObjects();

    std::vector<CDeviceObject*> m_DeviceObjects;
};
