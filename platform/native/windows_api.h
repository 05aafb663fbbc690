#pragma once
// Native stand-in for the Windows calls that the gauges and the bench make: module resources, the
// local heap and the active window. Written from what this project needs of them; only the names
// and the behaviour that the project relies on are given.
#include <stddef.h>
#include <stdint.h>

#include "platform/native/module_resources.h"

#define WINAPI

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int32_t HRESULT;
typedef size_t SIZE_T;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;

typedef PLATFORM_MODULE *HMODULE;
typedef HMODULE HINSTANCE;
typedef const PLATFORM_RESOURCE *HRSRC;
typedef const void *HGLOBAL;
typedef void *HLOCAL;
typedef struct PLATFORM_WINDOW *HWND;

#define TRUE 1
#define FALSE 0

#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040

extern "C" {

// Resources of `module` (a module's resource section); name and type are either small integers
// (MAKEINTRESOURCEA) or zero-terminated strings, names compared without regard to case.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL loaded);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL block);

// The window with the keyboard focus in this thread; the stand-in has none unless a test sets one.
HWND WINAPI GetActiveWindow(void);
}

// DirectSound, as the click-sound library uses it.
#include "platform/native/directsound_api.h"
