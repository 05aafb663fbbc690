// The table of the loaded modules' extents: fixed slots, each published by its size (0: free), and
// the count of slots ever used. The bench loads and unloads on one thread; a reader may be any.
#include "panel_host/os/module_extents.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

// One module's place in memory. A slot is filled with its size stored last, and a reader loads the
// size first, so a non-zero size it sees brings the base and file stored before it.
struct Extent {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> size{0};
    char file[512] = "";
};

constexpr size_t MAX_EXTENTS = 256;
Extent extents[MAX_EXTENTS];
std::atomic<size_t> used{0};

}  // namespace

void note_module_extent(const void *base, size_t size, const char *file) {
    if (base == nullptr || size == 0) return;
    const size_t count = used.load(std::memory_order_relaxed);
    size_t slot = 0;
    while (slot < count && extents[slot].size.load(std::memory_order_relaxed) != 0) ++slot;
    // Reached only when all 256 slots are taken, since a freed one ends the search sooner.
    if (slot == MAX_EXTENTS) return;
    Extent &extent = extents[slot];
    std::snprintf(extent.file, sizeof extent.file, "%s", file);
    extent.base.store(uintptr_t(base), std::memory_order_relaxed);
    extent.size.store(size, std::memory_order_release);
    // A reused slot is already within the count, which never shrinks.
    if (slot == count) used.store(count + 1, std::memory_order_release);
}

void forget_module_extent(const void *base) {
    const size_t count = used.load(std::memory_order_relaxed);
    for (size_t slot = 0; slot < count; ++slot) {
        Extent &extent = extents[slot];
        // A freed slot keeps its old base, so the size is tested too.
        if (extent.size.load(std::memory_order_relaxed) != 0 && extent.base.load(std::memory_order_relaxed) == uintptr_t(base))
            extent.size.store(0, std::memory_order_release);
    }
}

// The result points into the slot, whose text lasts until the slot is reused.
const char *module_file_at(const void *code) {
    const uintptr_t at = uintptr_t(code);
    const size_t count = used.load(std::memory_order_acquire);
    for (size_t slot = 0; slot < count; ++slot) {
        const Extent &extent = extents[slot];
        const size_t size = extent.size.load(std::memory_order_acquire);
        const uintptr_t base = extent.base.load(std::memory_order_relaxed);
        // Subtracting avoids overflow in base + size: with base 0x1000 and size 0x200, 0x11ff is
        // inside and 0x1200 is not.
        if (size != 0 && at >= base && at - base < size) return extent.file;
    }
    return nullptr;
}
