#pragma once
// The wave resource reader: finds a RIFF/WAVE image among a module's RCDATA resources and reads it in
// place. Every result points into the module's resource memory, which stays valid while the module
// is loaded and is only read; nothing is allocated, copied or freed.
//
// Each out-parameter is optional: pass null for a result that is not wanted. A result counts as
// filled when it is non-null (format, data) or non-zero (size).
#include "platform/platform.h"

// Finds the RCDATA resource `name` in `module`, loads and locks it and scans it with
// ScanWaveChunks, bounded by the resource's own size. 1 on success with every requested result
// filled; 0 when the resource is missing, cannot be loaded or locked, or its scan fails (after a
// failure before the scan the results are untouched; in no case may a caller use them).
BOOL LocateWaveResource(HMODULE module, LPCSTR name, const WAVEFORMATEX **format, const BYTE **data,
                        DWORD *size);

// Walks the chunks of the RIFF/WAVE image at `image`, which is `image_size` bytes long: the format
// is the body of the first "fmt " chunk met while it is wanted (at least 14 bytes, or the scan
// fails), data and size the body and length of the "data" chunk. 1 as soon as every requested
// result is filled; 0 at the end of the walk, for an image that is not RIFF/WAVE, and whenever a
// chunk header or a body that would be handed out runs past the image's end.
//
// The walk ends at 8 + the RIFF length or at the image's end, whichever comes first. Rationale:
// the image's lengths are data, not promises; bounding every read by the real size keeps a damaged
// or hostile resource from leading the reader (or the platform, through the results) outside it.
BOOL ScanWaveChunks(const void *image, DWORD image_size, const WAVEFORMATEX **format, const BYTE **data,
                    DWORD *size);

// The platform reads a format record as a whole 18-byte WAVEFORMATEX, and for a format other than
// PCM also the cbSize extra bytes behind it. Given a format record that the reader handed out,
// returns the record that may be handed to the platform: the record itself when its chunk holds
// all that the platform reads; for a 14- to 17-byte record, `spare` filled with its bytes and every
// missing field zero (so a 16-byte PCM record gains cbSize 0, and a 14-byte one also a bit depth of
// 0, which the platform refuses; a 17-byte record's lone half of cbSize is dropped); null for a
// record other than PCM whose extra bytes run past its chunk.
const WAVEFORMATEX *CompleteWaveFormat(const WAVEFORMATEX *format, WAVEFORMATEX *spare);
