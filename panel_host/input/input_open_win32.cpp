// Input files on Windows: opened in binary mode, without line-end translation. (A named pipe is no
// path that open() takes, so there is no writer to wait for.)
#include "panel_host/input/input_open.h"

#include <fcntl.h>

int open_input(const char *file) { return open(file, O_RDONLY | O_BINARY); }
