// DirectInputMouse: creation of DirectInput 8 and the system mouse, and its acquisition.
#include "D3DApplication/DirectInputMouse.h"

#include "Utils/Log.h"

DirectInputMouse* DirectInputMouse::Instance()
{
    // Never released: the process ends with the device acquired.
    static DirectInputMouse* s_pMouse =
        new DirectInputMouse(GetModuleHandle(nullptr), DirectInput8Create);
    return s_pMouse;
}

DirectInputMouse::DirectInputMouse(HINSTANCE instance, CreateFunction create)
{
    void* input = nullptr;
    if (FAILED(create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &input, nullptr)) ||
        !input)
    {
        g_Log.Print("Failed to create DirectInput8\n");
        return;
    }
    m_pInput = static_cast<IDirectInput8A*>(input);
    // No cooperative level: the device keeps the default, non-exclusive and in the background.
    if (SUCCEEDED(m_pInput->CreateDevice(GUID_SysMouse, &device, nullptr)))
        device->SetDataFormat(&c_dfDIMouse);
    else
        device = nullptr;
}

HRESULT DirectInputMouse::Acquire()
{
    if (!device)
        return E_POINTER;
    // Refused, and not needed, while the device is held already.
    device->SetDataFormat(&c_dfDIMouse);
    return device->Acquire();
}
