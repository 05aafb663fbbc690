#pragma once
// Windows build only (the *_win32.cpp files): a Win32 error code as a message names it.
#include <string>

// "Windows error 5 (Access is denied.)", the system's text on one line.
std::string windows_error_text(unsigned long code);
