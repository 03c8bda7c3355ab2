// One entry of the screensaver application's hot-key list: the key, the message that triggers
// it, its handler and what the F1 help shows for it.
#pragma once

#include <functional>
#include <string>
#include <windows.h>

struct HotKey
{
    int key = 0;
    int message = WM_KEYDOWN;
    std::function<bool(void*)> handler;
    std::string keyName;
    std::string description;
    void* data = nullptr;
};
