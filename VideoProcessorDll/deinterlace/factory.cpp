// SPDX-License-Identifier: MIT
// The library's export and, on Windows, its load entry point.
#include "deinterlace/deinterlace.h"

extern "C" VP_EXPORT CPelkBaseVideoProcessor* CreateVideoProcessor(void) {
    return new CPelkDeinterlace();
}

#if defined(_WIN32)
// The library keeps no global state: every load, unload and thread notification is
// accepted as it comes.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
