// Test helper standing in for the settings program: appends its command line to the file named
// by COPPERGLEN_RECORD_FILE and exits at once.
#include <cstdio>
#include <windows.h>

int main()
{
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("COPPERGLEN_RECORD_FILE", path, sizeof(path)))
        return 2;
    FILE* file = fopen(path, "ab");
    if (!file)
        return 2;
    fprintf(file, "%s\n", GetCommandLineA());
    fclose(file);
    return 0;
}
