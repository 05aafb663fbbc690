#pragma once
// The one thing the two builds do differently with an input file: how it is opened
// (input_open_native.cpp / input_open_win32.cpp).

// The file opened for reading its bytes as they are, without waiting for a writer, or -1.
int open_input(const char *file);
