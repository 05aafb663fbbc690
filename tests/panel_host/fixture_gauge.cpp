// A small gauge module for the bench's own tests, built on the host records as the real gauges are,
// with pictures chosen so that drawing faults show:
//   0x1000 background, 12 x 10: black (palette index 5) but for a green 2 x 2 square at (1, 1)
//          drawn with palette index 0, so index 0 is not the see-through colour here;
//   0x2000 shown icon, 4 x 3 at (6, 4): two white pixels in the middle row, the rest black at
//          palette index 254;
//   0x2003 hidden icon, 3 x 3 at (0, 0): all white, with its hidden bit set.
// One clickable child rectangle at (2, 2), 6 x 4, for left clicks. The mouse function records what
// it was given in exported words that the tests read.
//
// Built in variants by definitions: FIXTURE_MODULE_ID (the Linkage module id, 0x13 unless given),
// FIXTURE_WITHOUT_IMPORT_TABLE (ImportTable not exported), FIXTURE_BAD_BITMAP (the rows of bitmap
// 0x2000 cut short), FIXTURE_MOUSE_MASK (the event mask of its clickable rectangle).
#include "gauge_frame/host_records.h"
#include "platform/native/module_resources.h"
#include "tests/panel_host/dib_builder.h"

#ifndef FIXTURE_MODULE_ID
#define FIXTURE_MODULE_ID 0x13
#endif
#ifndef FIXTURE_MOUSE_MASK  // the events its clickable rectangle takes: a left click unless given
#define FIXTURE_MOUSE_MASK 0x20000000
#endif

extern "C" {
GAUGE_EXPORT UINT32 fixture_clicks = 0;      // mouse function calls
GAUGE_EXPORT UINT32 fixture_last_point = 0;  // its first value at the last call
GAUGE_EXPORT UINT32 fixture_last_event = 0;  // its second value at the last call
}

#if defined(FIXTURE_WITHOUT_IMPORT_TABLE)
static GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
#else
extern "C" {
GAUGE_EXPORT GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
}
#endif

static PANELS *panels() { return ImportTable.PANELSentry.fnptr; }

extern GAUGEHDR fixture_header;

static const FAILURE_RECORD no_failures[] = {{0, 0}};
static ELEMENT_ICON hidden_icon = {{ELEMENT_TYPE_ICON, 0x2003, {0, 0}, IMAGE_HIDDEN | 3, &fixture_header, no_failures, nullptr},
                                   nullptr, 1, 0, 0, 0, 0, nullptr};
static ELEMENT_ICON shown_icon = {{ELEMENT_TYPE_ICON, 0x2000, {6, 4}, 3, &fixture_header, no_failures, nullptr},
                                  nullptr, 1, 0, 0, 0, 0, nullptr};
static ELEMENT_HEADER *icons[] = {&shown_icon.header, &hidden_icon.header, nullptr};
static ELEMENT_STATIC_IMAGE background = {{ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &fixture_header, nullptr, icons},
                                          nullptr, 0};
static ELEMENT_HEADER *element_list[1] = {&background.header};

static SINT32 GAUGE_CALL fixture_mouse(UINT32 point, UINT32 event) {
    ++fixture_clicks;
    fixture_last_point = point;
    fixture_last_event = event;
    return 0;
}

static MOUSERECT rects[] = {
    {MOUSE_RECT_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_CHILD, {2, 2, 6, 4}, 5, 0, FIXTURE_MOUSE_MASK, fixture_mouse},
    {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr},
};

static void GAUGE_CALL query(void) { panels()->element_list_query(element_list[0]); }
static void GAUGE_CALL install(MODULE_HANDLE module) {
    panels()->element_list_install(element_list[0], module);
    panels()->mouse_list_install(rects, &fixture_header, &background.image->size);
    panels()->mouse_list_register(rects, &fixture_header);
}
static void GAUGE_CALL initialize(void) { panels()->element_list_initialize(element_list[0]); }
static void GAUGE_CALL update(void) { panels()->element_list_update(element_list[0]); }
static void GAUGE_CALL generate(UINT32 phase) { panels()->element_list_generate(element_list[0], phase); }
static void GAUGE_CALL draw(void) { panels()->element_list_plot(element_list[0]); }
static void GAUGE_CALL kill(void) {
    panels()->mouse_list_unregister(rects, &fixture_header);
    panels()->element_list_kill(element_list[0]);
}
static void GAUGE_CALL nothing(void) {}

GAUGEHDR fixture_header = {610, "Bench Fixture", element_list, query, install, initialize, update, generate,
                           draw, kill, 0, 38, {}};

extern "C" {
GAUGE_EXPORT GAUGES Linkage = {FIXTURE_MODULE_ID, nothing, nothing, 0, 0, nullptr, &fixture_header};
}

// The resources, as the native build embeds a module's resource section.
static const std::vector<unsigned char> background_bitmap = [] {
    DibPicture p{12, 10, grey_palette({{0, 0x00FF00}, {5, 0x000000}}), std::vector<uint8_t>(120, 5)};
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) p.pixels[size_t(y * 12 + x)] = 0;
    return encode_dib(p);
}();
static const std::vector<unsigned char> shown_bitmap = [] {
    DibPicture p{4, 3, grey_palette({{1, 0xFFFFFF}, {254, 0x000000}}), std::vector<uint8_t>(12, 254)};
    p.pixels[5] = p.pixels[6] = 1;
    std::vector<unsigned char> bytes = encode_dib(p);
#if defined(FIXTURE_BAD_BITMAP)
    bytes.resize(bytes.size() - 3);
#endif
    return bytes;
}();
static const std::vector<unsigned char> hidden_bitmap =
    encode_dib(DibPicture{3, 3, grey_palette({{1, 0xFFFFFF}}), std::vector<uint8_t>(9, 1)});

static const PLATFORM_RESOURCE resources[] = {
    {2, nullptr, 0x1000, nullptr, 0x0809, background_bitmap.data(), uint32_t(background_bitmap.size())},
    {2, nullptr, 0x2000, nullptr, 0x0809, shown_bitmap.data(), uint32_t(shown_bitmap.size())},
    {2, nullptr, 0x2003, nullptr, 0x0809, hidden_bitmap.data(), uint32_t(hidden_bitmap.size())},
};
extern "C" {
GAUGE_EXPORT PLATFORM_MODULE gauge_module_resources = {resources, 3};
}
