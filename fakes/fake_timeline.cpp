// The timeline of plays and the shared copies of their samples.
#include "fakes/fake_timeline.h"

#include <stdlib.h>
#include <string.h>

#include "fakes/fake_buffer.h"
#include "fakes/fake_containers.h"
#include "fakes/fake_objects.h"
#include "fakes/timeline_mixdown.h"

namespace fake_dsound {

namespace {

// Keeps one entry per play, with its samples in a counted copy of the sound memory, so that later
// writes to a buffer do not alter plays already made. add_play() stores the entry's index in the
// buffer, and change_play() and end_play_at() edit that entry, so they need an add_play() first.
// Plays of unchanged memory share a copy until memory_changed() drops it. The mixdown calls read
// the entries as they stand.
PlainList<TimelineEntry> entries;
// Runs parallel to `entries`: both are pushed and cleared together.
PlainList<SampleSnapshot *> held;  // the copy each entry holds, by entry

void release(SampleSnapshot *snapshot) {
    if (snapshot == nullptr || --snapshot->holders > 0) return;
    free(snapshot->bytes);
    free(snapshot);
}

// The memory's current copy, made now when there is none; one more holder for the caller.
SampleSnapshot *hold_copy_of(SoundMemory *memory) {
    if (memory->snapshot == nullptr) {
        SampleSnapshot *s = static_cast<SampleSnapshot *>(malloc(sizeof(SampleSnapshot)));
        if (s == nullptr) abort();
        s->bytes = static_cast<uint8_t *>(malloc(memory->size));
        if (s->bytes == nullptr) abort();
        memcpy(s->bytes, memory->bytes, memory->size);
        s->size = memory->size;
        s->holders = 1;  // the memory's own hold, until it changes
        memory->snapshot = s;
    }
    // A first play leaves 2 holders, the memory and the entry; a second play makes it 3.
    // memory_changed() takes it to 2, and forget_timeline() then frees the copy.
    ++memory->snapshot->holders;
    return memory->snapshot;
}

}  // namespace

void add_play(FakeBuffer *b) {
    SampleSnapshot *copy = hold_copy_of(b->memory);
    TimelineEntry entry = {};
    // A looping play has no end of its own, so it gets UINT64_MAX until end_play_at() cuts it
    // short.
    entry.play = {b, objects().clock_ms, b->looping ? UINT64_MAX : b->end_ms(), b->last_play_flags};
    entry.samples = copy->bytes;
    entry.size = copy->size;
    entry.start_position = b->play_position;
    entry.channels = b->format.nChannels;
    entry.bits = b->format.wBitsPerSample;
    entry.frequency = b->frequency;
    entry.volume = b->volume;
    b->timeline_index = entries.count;
    entries.push(entry);
    held.push(copy);
}

void change_play(const FakeBuffer *b, DWORD flags, uint64_t end_ms) {
    TimelineEntry &entry = entries.items[b->timeline_index];
    entry.play.flags = flags;
    entry.play.end_ms = end_ms;
}

void end_play_at(const FakeBuffer *b, uint64_t clock_ms) {
    TimelineEntry &entry = entries.items[b->timeline_index];
    // The end only ever moves earlier: a play that ran out at 500 ms and is stopped at 800 keeps
    // 500.
    if (entry.play.end_ms > clock_ms) entry.play.end_ms = clock_ms;
}

void memory_changed(SoundMemory *memory) {
    // Entries that hold the old copy keep it alive; the next play finds no snapshot and copies the
    // new bytes.
    release(memory->snapshot);
    memory->snapshot = nullptr;
}

size_t timeline_count() { return entries.count; }

FAKE_TIMELINE_PLAY timeline_play(size_t index) {
    if (index >= entries.count) return {nullptr, 0, 0, 0};
    return entries.items[index].play;
}

bool write_timeline_wav(uint64_t clock_ms, const char *path) {
    return write_timeline_mixdown(entries.items, entries.count, clock_ms, path);
}

uint8_t *timeline_wav(uint64_t clock_ms, size_t *size) {
    return timeline_mixdown(entries.items, entries.count, clock_ms, size);
}

void forget_timeline() {
    for (size_t i = 0; i < held.count; ++i) release(held.items[i]);
    held.clear();
    entries.clear();
}

}  // namespace fake_dsound
