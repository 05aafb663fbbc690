// The misuse log.
#include "fakes/fake_misuse_log.h"

#include <stdio.h>

#include "fakes/fake_containers.h"

namespace fake_dsound {

namespace {
// Turns each misuse into one line of text and one step of the count, which forget_misuse() resets
// together.
PlainText lines;
uint64_t count = 0;
}  // namespace

void misuse(const char *what, const void *object) {
    char line[200];
    snprintf(line, sizeof line, "%s (object %p)", what, object);
    lines.append_line(line);
    ++count;
}

uint64_t misuse_count() { return count; }

// The pointer holds only until the next misuse() or forget_misuse(), which may move or free the
// text.
const char *misuse_report() { return lines.c_str(); }

void forget_misuse() {
    lines.clear();
    count = 0;
}

}  // namespace fake_dsound
