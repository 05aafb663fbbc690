// Input files natively: opened without waiting, so that a FIFO is judged rather than waited on.
#include "panel_host/input/input_open.h"

#include <fcntl.h>

int open_input(const char *file) { return open(file, O_RDONLY | O_NONBLOCK); }
