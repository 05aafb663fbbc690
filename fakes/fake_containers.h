#pragma once
// The containers of the DirectSound stand-in: a growable list and a text, both kept with malloc
// (never operator new, so that a test counting a gauge's allocations sees only the gauge's), and a
// pointer index that finds an object's record without scanning every object made.
#include <new>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace fake_dsound {

// A growable list of plain records; push is amortised O(1).
template <typename T>
struct PlainList {
    T *items = nullptr;
    size_t count = 0, capacity = 0;

    void push(const T &item) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            items = static_cast<T *>(realloc(items, capacity * sizeof(T)));
            if (items == nullptr) abort();
        }
        items[count++] = item;
    }
    void clear() {
        free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

// Text of lines, for the describe and misuse reports; append is amortised O(length of the line).
struct PlainText {
    char *text = nullptr;
    size_t length = 0, capacity = 0;

    void append_line(const char *line) {
        const size_t add = strlen(line) + 1;  // the line and its newline
        if (length + add + 1 > capacity) {
            size_t grown = capacity ? capacity * 2 : 256;
            while (grown < length + add + 1) grown *= 2;
            text = static_cast<char *>(realloc(text, grown));
            if (text == nullptr) abort();
            capacity = grown;
        }
        memcpy(text + length, line, add - 1);
        length += add;
        text[length - 1] = '\n';
        text[length] = '\0';
    }
    const char *c_str() const { return text ? text : ""; }
    void clear() {
        free(text);
        text = nullptr;
        length = capacity = 0;
    }
};

// Addresses of the objects made, each with its place in its list: open addressing, kept at most
// half full, so a lookup is O(1) whatever was made before. Entries stay until clear().
struct PointerIndex {
    struct Slot {
        const void *key;
        size_t index;
    };
    Slot *slots = nullptr;
    size_t count = 0, capacity = 0;  // capacity: 0 or a power of two

    static size_t hash(const void *key) { return size_t((uintptr_t(key) >> 4) * 0x9E3779B97F4A7C15ull); }

    void add(const void *key, size_t index) {
        if (2 * (count + 1) > capacity) grow();
        place(key, index);
        ++count;
    }
    // The index of `key`, or SIZE_MAX when it was never added.
    size_t find(const void *key) const {
        if (capacity == 0 || key == nullptr) return SIZE_MAX;
        for (size_t i = hash(key) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
            if (slots[i].key == key) return slots[i].index;
            if (slots[i].key == nullptr) return SIZE_MAX;
        }
    }
    void clear() {
        free(slots);
        slots = nullptr;
        count = capacity = 0;
    }

private:
    void place(const void *key, size_t index) {
        size_t i = hash(key) & (capacity - 1);
        while (slots[i].key != nullptr) i = (i + 1) & (capacity - 1);
        slots[i] = {key, index};
    }
    void grow() {
        Slot *old = slots;
        const size_t old_capacity = capacity;
        capacity = capacity ? capacity * 2 : 64;
        slots = static_cast<Slot *>(calloc(capacity, sizeof(Slot)));
        if (slots == nullptr) abort();
        for (size_t i = 0; i < old_capacity; ++i)
            if (old[i].key != nullptr) place(old[i].key, old[i].index);
        free(old);
    }
};

template <typename T>
T *make() {
    void *block = malloc(sizeof(T));
    if (block == nullptr) abort();
    return new (block) T();
}

template <typename T>
void unmake(T *object) {
    object->~T();
    free(object);
}

}  // namespace fake_dsound
