// libFuzzer target for the wave resource reader: every input is served as the module's "CLICK"
// RCDATA resource and read with each combination of requested results. Whatever the input, the
// reader must stay inside it (AddressSanitizer watches the input's heap copy), and what it hands
// out must lie inside it too; the format record it would give the platform must be readable in
// full.
//
// Built and run briefly by the test run (tests/fuzz/CMakeLists.txt). A longer run by hand, from
// the native build folder:
//   mkdir -p /tmp/wave_corpus
//   tests/fuzz/wave_scan_fuzzer -max_total_time=3600 -jobs=8 /tmp/wave_corpus ../../tests/fuzz/corpus
#include <stddef.h>
#include <stdint.h>

#include "sound/wave_reader.h"

static void check(bool holds) {
    if (!holds) __builtin_trap();
}

static bool inside(const void *p, uint64_t bytes, const uint8_t *begin, size_t size) {
    const uint8_t *at = static_cast<const uint8_t *>(p);
    return at >= begin && uint64_t(at - begin) + bytes <= size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    const PLATFORM_RESOURCE resource = {10, nullptr, 0, "CLICK", 0x0809, bytes, uint32_t(size)};
    PLATFORM_MODULE module = {&resource, 1};
    for (unsigned requests = 0; requests < 8; ++requests) {
        const WAVEFORMATEX *format = nullptr;
        const BYTE *data = nullptr;
        DWORD samples = 0;
        const BOOL found = LocateWaveResource(&module, "CLICK", requests & 1 ? &format : nullptr,
                                              requests & 2 ? &data : nullptr, requests & 4 ? &samples : nullptr);
        check(found == 0 || found == 1);
        check(requests != 0 || found == 0);
        if (!found) continue;
        if (requests & 2) check(inside(data, (requests & 4) ? samples : 0, bytes, size));
        if (requests & 1) {
            check(inside(format, 14, bytes, size));
            WAVEFORMATEX spare;
            const WAVEFORMATEX *complete = CompleteWaveFormat(format, &spare);
            if (complete != nullptr) {
                // Read the record as the platform does: all 18 bytes, and a non-PCM format's extras.
                volatile uint8_t sink = 0;
                const uint8_t *record = reinterpret_cast<const uint8_t *>(complete);
                const uint32_t extra = complete->wFormatTag == WAVE_FORMAT_PCM ? 0 : complete->cbSize;
                for (uint32_t i = 0; i < sizeof(WAVEFORMATEX) + extra; ++i) sink = sink + record[i];
            }
        }
    }
    return 0;
}
