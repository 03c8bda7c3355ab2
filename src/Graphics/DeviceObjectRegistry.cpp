// The device-object list and the device reset that walks it: the renderer's only call of
// IDirect3DDevice9::Reset.
#include "Graphics/DeviceObjectRegistry.h"

#include "Graphics/DeviceObject.h"
#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <algorithm>

DeviceObjectRegistry* DeviceObjectRegistry::Instance()
{
    // Never destroyed: device objects may unregister during the process's static destruction.
    static DeviceObjectRegistry* s_pRegistry = new DeviceObjectRegistry();
    return s_pRegistry;
}

void DeviceObjectRegistry::AddDeviceObject(CDeviceObject* object)
{
    m_DeviceObjects.push_back(object);
}

void DeviceObjectRegistry::RemoveDeviceObject(CDeviceObject* object)
{
    m_DeviceObjects.erase(std::remove(m_DeviceObjects.begin(), m_DeviceObjects.end(), object),
                          m_DeviceObjects.end());
}

void DeviceObjectRegistry::ReleaseDeviceObjects()
{
    // By index: an object may leave the list while the round runs.
    for (size_t i = 0; i < m_DeviceObjects.size(); ++i)
        m_DeviceObjects[i]->ReleaseDeviceResources();
}

void DeviceObjectRegistry::RestoreDeviceObjects()
{
    for (size_t i = 0; i < m_DeviceObjects.size(); ++i)
        m_DeviceObjects[i]->RestoreDeviceResources();
}

HRESULT DeviceObjectRegistry::ReleaseAndReset(IDirect3DDevice9* device,
                                              D3DPRESENT_PARAMETERS& presentParameters)
{
    // A reset fails while any default-pool resource is alive.
    ReleaseDeviceObjects();
    return device->Reset(&presentParameters);
}

HRESULT DeviceObjectRegistry::ResetDevice(IDirect3DDevice9* device,
                                          D3DPRESENT_PARAMETERS* presentParameters)
{
    // Without a device there is nothing to release yet, and nothing to log.
    if (!device || !presentParameters)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = ReleaseAndReset(device, *presentParameters);
    if (FAILED(hr))
    {
        g_Log.Failed("to reset device: %s\n", DXErrorName(hr));
        return hr;
    }
    DeviceStateCache::Instance()->SetDefaultStates(device);
    RestoreDeviceObjects();
    return hr;
}

HRESULT DeviceObjectRegistry::ResetForShutDown(IDirect3DDevice9* device,
                                               D3DPRESENT_PARAMETERS* presentParameters)
{
    if (!device || !presentParameters)
        return D3DERR_INVALIDCALL;
    return ReleaseAndReset(device, *presentParameters);
}
