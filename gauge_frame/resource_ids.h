#pragma once
// Resource ids of the switch gauges' bitmaps. Plain defines, so that the resource compiler's
// preprocessor reads them as well as the C++ compiler.
#define BMP_BACKGROUND 0x1000
#define BMP_ON 0x2000
#define BMP_OFF 0x2003
