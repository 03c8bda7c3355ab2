// DirectInputMouse: the process's one DirectInput 8 interface and the system mouse device,
// acquired when the Direct3D device is set up and not read (the camera takes the cursor).
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

class DirectInputMouse
{
public:
    typedef HRESULT(WINAPI* CreateFunction)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);

    // The process's record, made at the first call and kept until the process ends.
    static DirectInputMouse* Instance();

    // Logs "Failed to create DirectInput8\n" when create fails; the device then stays null.
    // A failed device leaves it null without a line.
    DirectInputMouse(HINSTANCE instance, CreateFunction create);
    DirectInputMouse(const DirectInputMouse&) = delete;
    DirectInputMouse& operator=(const DirectInputMouse&) = delete;

    // The mouse format once more, then Acquire: S_FALSE when it was held already; a failure
    // without a device.
    HRESULT Acquire();

    // Null when DirectInput or the device could not be made.
    IDirectInputDevice8A* device = nullptr;

private:
    IDirectInput8A* m_pInput = nullptr;
};
