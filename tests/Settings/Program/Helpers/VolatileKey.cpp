// Test helper that makes a registry key volatile, so that Windows refuses every lasting key
// beneath it (error 1021) and a program's registry writes there fail.
// Usage: VolatileKey.exe HKLM|HKCU SUBKEY  creates ROOT\SUBKEY as a new volatile key in the
// 64-bit view. Exits 0 when it made the key; 1 when the key already existed or could not be
// made, with the reason on the standard error.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool machine = argc == 3 && strcmp(argv[1], "HKLM") == 0;
    if (argc != 3 || (!machine && strcmp(argv[1], "HKCU") != 0))
    {
        fprintf(stderr, "usage: VolatileKey.exe HKLM|HKCU SUBKEY\n");
        return 1;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG result = RegCreateKeyExA(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, argv[2],
                                        0, nullptr, REG_OPTION_VOLATILE,
                                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS)
    {
        fprintf(stderr, "RegCreateKeyEx failed: %ld\n", result);
        return 1;
    }
    RegCloseKey(key);
    if (disposition != REG_CREATED_NEW_KEY)
    {
        fprintf(stderr, "the key already exists\n");
        return 1;
    }
    return 0;
}
