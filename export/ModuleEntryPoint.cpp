// The operating system's entry point of the module, on Windows only.
#ifdef _WIN32

#include <windows.h>

// The module keeps nothing per thread, so it asks not to be told when
// threads start and end.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

#endif
