#pragma once
// The panel system's records as gauge modules and the panel system share them. Every field is a
// 32-bit word or a pointer unless its comment says otherwise. The gauges' own values for these
// records live in each deliverable's records file; the panel system (panel_host/) fills the fields
// marked "host's". A host was not built from this header: in the shipped build the end of this file
// pins each record's size and every field's offset, the layout that a host reads.
//
// The header is C as well as C++ (C99 and later): a gauge written in C includes it as it is. Its
// constants are unsigned 32-bit in C++; in C an enumeration's constants are ints, and every value
// here fits one.
#include <stddef.h>
#include <stdint.h>

#include "platform/gauge_call.h"

#ifdef __cplusplus
#define HOST_CONSTANTS enum : UINT32
extern "C" {
#else
#define HOST_CONSTANTS enum
#endif

typedef uint32_t UINT32;
typedef int32_t SINT32;
typedef double FLOAT64;  // 64-bit IEEE double: the one field type that is not a 32-bit word

// Handle of a loaded gauge module, as the panel system passes it to install. On Windows it is the
// module's HMODULE; the gauge hands it on to the resource calls and never looks inside.
typedef void *MODULE_HANDLE;

typedef struct GAUGEHDR GAUGEHDR;
typedef struct ELEMENT_HEADER ELEMENT_HEADER;

typedef struct PIXPOINT {
    SINT32 x;  // pixels, to the right
    SINT32 y;  // pixels, downwards
} PIXPOINT;

typedef struct PIXSIZE {
    UINT32 width;   // pixels
    UINT32 height;  // pixels
} PIXSIZE;

typedef struct PIXBOX {
    SINT32 x;       // left edge, pixels within the gauge
    SINT32 y;       // top edge, pixels within the gauge
    SINT32 width;   // pixels
    SINT32 height;  // pixels
} PIXBOX;

// A picture that the panel system built from one of the module's bitmaps at element install.
// The gauge only takes the address of `size`, the record's second field behind one 32-bit word,
// and hands it to mouse_list_install.
typedef struct IMAGE {
    UINT32 format;       // host's: how `pixels` is laid out
    PIXSIZE size;        // host's: the picture's size in pixels
    UINT32 row_pixels;   // host's: pixels from one row to the next
    uint32_t *pixels;    // host's: top-down rows of 0x00RRGGBB pixels
} IMAGE;

// Image flags: bit 30 hides the element. Bits 0 and 1 are the host's drawing options and are never
// changed by a gauge.
HOST_CONSTANTS {
    IMAGE_HIDDEN = 0x40000000u,
};

// Values of the host that the gauges and the host share.
HOST_CONSTANTS {
    MOUSE_EVENT_LEFT_CLICK = 0x20000000,  // a left click, as a bit of a mouse rectangle's event mask
    NAV_LIGHTS_ON_EVENT = 0x10208,        // key event: the navigation lights on
    NAV_LIGHTS_OFF_EVENT = 0x10209,       // key event: the navigation lights off
    HOST_VARIABLE_NAV_LIGHTS = 10,        // host variable: the navigation lights' state, a FLOAT64
    VAR_TYPE_SINT32 = 19,                 // register_var_by_name's type code of a 32-bit integer
};

HOST_CONSTANTS {
    ELEMENT_TYPE_STATIC_IMAGE = 0,
    ELEMENT_TYPE_ICON = 4,
};

HOST_CONSTANTS {
    ICON_SWITCH_TYPE_SET_CUR_ICON = 0,
};

// One entry of an element's failure list: while host failure `failure_key` is active the host may
// draw the element differently. The list ends with an all-zero entry.
typedef struct FAILURE_RECORD {
    UINT32 failure_key;  // host failure number; 0 ends the list
    UINT32 action;       // host's choice of what to do; 0 in our gauges
} FAILURE_RECORD;

// The part that every element record starts with.
struct ELEMENT_HEADER {
    UINT32 element_type;                   // ELEMENT_TYPE_STATIC_IMAGE or ELEMENT_TYPE_ICON
    UINT32 resource_id;                    // bitmap resource the host builds the image from
    PIXPOINT position;                     // top-left corner within the gauge, pixels
    UINT32 image_flags;                    // bit 30 (IMAGE_HIDDEN) set: not shown
    GAUGEHDR *gauge;                       // the gauge that owns the element
    const FAILURE_RECORD *failure_list;    // null, or a list ended by an all-zero entry
    ELEMENT_HEADER **next_element;         // null, or a null-terminated list of child elements
};

// A picture that is always the same.
typedef struct ELEMENT_STATIC_IMAGE {
    ELEMENT_HEADER header;
    IMAGE *image;     // host's: set by element_list_install, released by element_list_kill
    UINT32 reserved;  // 0
} ELEMENT_STATIC_IMAGE;

// A picture chosen from a set of icons. Our gauges declare two icons and never change cur_icon;
// which picture shows is decided by the hidden bit alone.
typedef struct ELEMENT_ICON {
    ELEMENT_HEADER header;
    IMAGE *image;          // host's: set by element_list_install, released by element_list_kill
    UINT32 num_icons;      // declared number of pictures (2 in our gauges)
    UINT32 switch_type;    // ICON_SWITCH_TYPE_SET_CUR_ICON
    UINT32 switch_count;   // 0
    SINT32 cur_icon;       // 0: the only picture the module holds for this icon
    SINT32 dst_icon;       // 0
    IMAGE **picon_data;    // null
} ELEMENT_ICON;

// Mouse function: called by the host for a click in a child mouse rectangle. The two values are
// the host's (the click point within the gauge, x in the low 16 bits and y in the high 16 bits,
// and the event bit that matched the rectangle's mask); our gauges read neither. Returns 0.
typedef SINT32 (GAUGE_CALL *MOUSE_FUNCTION)(UINT32 point, UINT32 event);

HOST_CONSTANTS {
    MOUSE_RECT_EOL = 0,     // ends the list
    MOUSE_RECT_PARENT = 1,  // opens a group of child rectangles
    MOUSE_RECT_CHILD = 2,   // a clickable box
    MOUSE_RECT_END_PARENT = 3,
};

// One record of a gauge's mouse rectangle list.
typedef struct MOUSERECT {
    UINT32 rect_type;                // MOUSE_RECT_*
    PIXBOX relative_box;             // within the gauge, pixels
    SINT32 cursor;                   // host cursor code; -1 none
    UINT32 help_id;                  // 0
    UINT32 event_mask;               // events of these kinds call mouse_function
    MOUSE_FUNCTION mouse_function;   // null for every record but a child
} MOUSERECT;

// A variable reached through the host: a host variable by id (lookup_var) or a named variable
// (initialize_var_by_name).
typedef struct MODULE_VAR {
    UINT32 id;           // host variable id, for lookup_var
    void *var_ptr;       // set by initialize_var_by_name: the registered address, or null
    UINT32 var_type;     // 0 in our gauges
    FLOAT64 var_value;   // set by lookup_var: the variable's current value
    FLOAT64 var_old;     // 0 in our gauges
} MODULE_VAR;

// The table of panel services; the host writes its address into ImportTable.PANELSentry.fnptr
// before it calls any gauge routine. A gauge reads that pointer afresh at every call and examines
// no result.
typedef struct PANELS {
    // Passed the head of the gauge's element tree.
    void (GAUGE_CALL *element_list_query)(ELEMENT_HEADER *head);
    // Passed the head and install's module handle. Builds each element's image from the module's
    // bitmap of its resource id and points the element at it.
    void (GAUGE_CALL *element_list_install)(ELEMENT_HEADER *head, MODULE_HANDLE module);
    void (GAUGE_CALL *element_list_initialize)(ELEMENT_HEADER *head);
    // The current image flags take effect.
    void (GAUGE_CALL *element_list_update)(ELEMENT_HEADER *head);
    // Passed the head and generate's phase, unchanged.
    void (GAUGE_CALL *element_list_generate)(ELEMENT_HEADER *head, UINT32 phase);
    // Every element that is not hidden is drawn.
    void (GAUGE_CALL *element_list_plot)(ELEMENT_HEADER *head);
    // What element_list_install built is released.
    void (GAUGE_CALL *element_list_kill)(ELEMENT_HEADER *head);
    // Passed the rectangles, the gauge and the address of the background image's size.
    void (GAUGE_CALL *mouse_list_install)(MOUSERECT *rects, GAUGEHDR *gauge, PIXSIZE *size);
    // Until unregistered, an event in a child rectangle's mask and box calls its mouse function.
    void (GAUGE_CALL *mouse_list_register)(MOUSERECT *rects, GAUGEHDR *gauge);
    // No more mouse calls.
    void (GAUGE_CALL *mouse_list_unregister)(MOUSERECT *rects, GAUGEHDR *gauge);
    // Passed an event id and 0; the host acts on the event.
    SINT32 (GAUGE_CALL *trigger_key_event)(UINT32 event_id, UINT32 value);
    // Until unregistered, `name` binds to `var`, registered with `type_code` (19: 32-bit integer).
    SINT32 (GAUGE_CALL *register_var_by_name)(void *var, UINT32 type_code, const char *name);
    // Sets var->var_ptr to the address registered under `name`, or null when none is.
    SINT32 (GAUGE_CALL *initialize_var_by_name)(MODULE_VAR *var, const char *name);
    // Sets var->var_value to the current value of host variable var->id.
    void (GAUGE_CALL *lookup_var)(MODULE_VAR *var);
    // `name` no longer binds.
    SINT32 (GAUGE_CALL *unregister_var_by_name)(const char *name);
} PANELS;

typedef void (GAUGE_CALL *QUERY_ROUTINE)(void);
typedef void (GAUGE_CALL *INSTALL_ROUTINE)(MODULE_HANDLE module);
typedef void (GAUGE_CALL *INITIALIZE_ROUTINE)(void);
typedef void (GAUGE_CALL *UPDATE_ROUTINE)(void);
typedef void (GAUGE_CALL *GENERATE_ROUTINE)(UINT32 phase);
typedef void (GAUGE_CALL *DRAW_ROUTINE)(void);
typedef void (GAUGE_CALL *KILL_ROUTINE)(void);
typedef void (GAUGE_CALL *MODULE_ROUTINE)(void);

HOST_CONSTANTS {
    GAUGE_HEADER_HOST_WORDS = 32,  // words of the gauge header's host-owned tail
};

// The gauge header: what the host drives. Fields in this order.
struct GAUGEHDR {
    UINT32 gauge_header_version;      // 610
    const char *gauge_name;           // zero-terminated 8-bit name
    ELEMENT_HEADER **elements_list;   // the gauge's element list; the host takes its first entry only
    QUERY_ROUTINE query_routine;
    INSTALL_ROUTINE install_routine;
    INITIALIZE_ROUTINE initialize_routine;
    UPDATE_ROUTINE update_routine;
    GENERATE_ROUTINE generate_routine;
    DRAW_ROUTINE draw_routine;
    KILL_ROUTINE kill_routine;
    UINT32 reserved;                  // 0
    UINT32 size_value;                // 38
    // The host's own fields: a host record goes on after the size value with fields that the host
    // fills in while it runs the gauge, and a module supplies them zeroed. Their number and meaning
    // are not published, so the header reserves 32 words, twice the 64 bytes that such run-time
    // fields are asked to have at least: a host that writes its fields then writes into these
    // words, not into the record that the linker places after the header (mouse_rect in lumatog).
    // No gauge code reads or writes them.
    UINT32 host_fields[GAUGE_HEADER_HOST_WORDS];  // host's; 0 at load
};

// The module record, exported as `Linkage`. Fields in this order.
typedef struct GAUGES {
    UINT32 ModuleID;                  // 0x13
    MODULE_ROUTINE ModuleInit;        // called after the import entry is filled
    MODULE_ROUTINE ModuleDeinit;      // called before the module is unloaded
    UINT32 ModuleFlags;               // 0
    UINT32 ModulePriority;            // 0
    void *DialogTable;                // null
    GAUGEHDR *gauge_header_ptr;       // the module's one gauge
} GAUGES;

HOST_CONSTANTS {
    GAUGE_MODULE_ID = 0x13,
    PANELS_ENTRY_ID = 0x0F,
};

// The import record, exported as `ImportTable`: two entries of two fields each.
typedef struct GAUGESIMPORT {
    struct {
        UINT32 fnID;     // PANELS_ENTRY_ID
        PANELS *fnptr;   // null at load; the host writes its PANELS table here
    } PANELSentry;
    struct {
        UINT32 fnID;     // 0: ends the import list
        void *fnptr;     // null
    } dummyentry;
} GAUGESIMPORT;

#ifdef __cplusplus
}  // extern "C"
#endif
#undef HOST_CONSTANTS

// The layout checks need a static assertion: C++, or C from C11 on.
#if GAUGE_SHIPPED_LAYOUT && (defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L))
#ifdef __cplusplus
#define HOST_STATIC_ASSERT static_assert
#else
#define HOST_STATIC_ASSERT _Static_assert
#endif
// The layout that a host reads in the shipped 32-bit module: every record's size and every field's
// byte offset. The PE test reads the same offsets from the built file with its own table.
#define HOST_FIELD_AT(RECORD, FIELD, OFFSET) \
    HOST_STATIC_ASSERT(offsetof(RECORD, FIELD) == (OFFSET), #RECORD "." #FIELD " sits at byte " #OFFSET)
#define HOST_RECORD_SIZE(RECORD, BYTES) HOST_STATIC_ASSERT(sizeof(RECORD) == (BYTES), #RECORD " is " #BYTES " bytes")

HOST_RECORD_SIZE(PIXPOINT, 8);
HOST_FIELD_AT(PIXPOINT, x, 0);
HOST_FIELD_AT(PIXPOINT, y, 4);

HOST_RECORD_SIZE(PIXSIZE, 8);
HOST_FIELD_AT(PIXSIZE, width, 0);
HOST_FIELD_AT(PIXSIZE, height, 4);

HOST_RECORD_SIZE(PIXBOX, 16);
HOST_FIELD_AT(PIXBOX, x, 0);
HOST_FIELD_AT(PIXBOX, y, 4);
HOST_FIELD_AT(PIXBOX, width, 8);
HOST_FIELD_AT(PIXBOX, height, 12);

HOST_RECORD_SIZE(IMAGE, 20);
HOST_FIELD_AT(IMAGE, format, 0);
HOST_FIELD_AT(IMAGE, size, 4);
HOST_FIELD_AT(IMAGE, row_pixels, 12);
HOST_FIELD_AT(IMAGE, pixels, 16);

HOST_RECORD_SIZE(FAILURE_RECORD, 8);
HOST_FIELD_AT(FAILURE_RECORD, failure_key, 0);
HOST_FIELD_AT(FAILURE_RECORD, action, 4);

HOST_RECORD_SIZE(ELEMENT_HEADER, 32);
HOST_FIELD_AT(ELEMENT_HEADER, element_type, 0);
HOST_FIELD_AT(ELEMENT_HEADER, resource_id, 4);
HOST_FIELD_AT(ELEMENT_HEADER, position, 8);
HOST_FIELD_AT(ELEMENT_HEADER, image_flags, 16);
HOST_FIELD_AT(ELEMENT_HEADER, gauge, 20);
HOST_FIELD_AT(ELEMENT_HEADER, failure_list, 24);
HOST_FIELD_AT(ELEMENT_HEADER, next_element, 28);

HOST_RECORD_SIZE(ELEMENT_STATIC_IMAGE, 40);
HOST_FIELD_AT(ELEMENT_STATIC_IMAGE, header, 0);
HOST_FIELD_AT(ELEMENT_STATIC_IMAGE, image, 32);
HOST_FIELD_AT(ELEMENT_STATIC_IMAGE, reserved, 36);

HOST_RECORD_SIZE(ELEMENT_ICON, 60);
HOST_FIELD_AT(ELEMENT_ICON, header, 0);
HOST_FIELD_AT(ELEMENT_ICON, image, 32);
HOST_FIELD_AT(ELEMENT_ICON, num_icons, 36);
HOST_FIELD_AT(ELEMENT_ICON, switch_type, 40);
HOST_FIELD_AT(ELEMENT_ICON, switch_count, 44);
HOST_FIELD_AT(ELEMENT_ICON, cur_icon, 48);
HOST_FIELD_AT(ELEMENT_ICON, dst_icon, 52);
HOST_FIELD_AT(ELEMENT_ICON, picon_data, 56);

HOST_RECORD_SIZE(MOUSERECT, 36);
HOST_FIELD_AT(MOUSERECT, rect_type, 0);
HOST_FIELD_AT(MOUSERECT, relative_box, 4);
HOST_FIELD_AT(MOUSERECT, cursor, 20);
HOST_FIELD_AT(MOUSERECT, help_id, 24);
HOST_FIELD_AT(MOUSERECT, event_mask, 28);
HOST_FIELD_AT(MOUSERECT, mouse_function, 32);

// Bytes 12 to 15 are a hole: a FLOAT64 is aligned to 8 bytes in the 32-bit Windows layout, so
// var_value starts at 16, not right behind var_type.
HOST_RECORD_SIZE(MODULE_VAR, 32);
HOST_FIELD_AT(MODULE_VAR, id, 0);
HOST_FIELD_AT(MODULE_VAR, var_ptr, 4);
HOST_FIELD_AT(MODULE_VAR, var_type, 8);
HOST_FIELD_AT(MODULE_VAR, var_value, 16);
HOST_FIELD_AT(MODULE_VAR, var_old, 24);

HOST_RECORD_SIZE(PANELS, 60);
HOST_FIELD_AT(PANELS, element_list_query, 0);
HOST_FIELD_AT(PANELS, element_list_install, 4);
HOST_FIELD_AT(PANELS, element_list_initialize, 8);
HOST_FIELD_AT(PANELS, element_list_update, 12);
HOST_FIELD_AT(PANELS, element_list_generate, 16);
HOST_FIELD_AT(PANELS, element_list_plot, 20);
HOST_FIELD_AT(PANELS, element_list_kill, 24);
HOST_FIELD_AT(PANELS, mouse_list_install, 28);
HOST_FIELD_AT(PANELS, mouse_list_register, 32);
HOST_FIELD_AT(PANELS, mouse_list_unregister, 36);
HOST_FIELD_AT(PANELS, trigger_key_event, 40);
HOST_FIELD_AT(PANELS, register_var_by_name, 44);
HOST_FIELD_AT(PANELS, initialize_var_by_name, 48);
HOST_FIELD_AT(PANELS, lookup_var, 52);
HOST_FIELD_AT(PANELS, unregister_var_by_name, 56);

HOST_RECORD_SIZE(GAUGEHDR, 48 + 4 * GAUGE_HEADER_HOST_WORDS);
HOST_FIELD_AT(GAUGEHDR, gauge_header_version, 0);
HOST_FIELD_AT(GAUGEHDR, gauge_name, 4);
HOST_FIELD_AT(GAUGEHDR, elements_list, 8);
HOST_FIELD_AT(GAUGEHDR, query_routine, 12);
HOST_FIELD_AT(GAUGEHDR, install_routine, 16);
HOST_FIELD_AT(GAUGEHDR, initialize_routine, 20);
HOST_FIELD_AT(GAUGEHDR, update_routine, 24);
HOST_FIELD_AT(GAUGEHDR, generate_routine, 28);
HOST_FIELD_AT(GAUGEHDR, draw_routine, 32);
HOST_FIELD_AT(GAUGEHDR, kill_routine, 36);
HOST_FIELD_AT(GAUGEHDR, reserved, 40);
HOST_FIELD_AT(GAUGEHDR, size_value, 44);
HOST_FIELD_AT(GAUGEHDR, host_fields, 48);

HOST_RECORD_SIZE(GAUGES, 28);
HOST_FIELD_AT(GAUGES, ModuleID, 0);
HOST_FIELD_AT(GAUGES, ModuleInit, 4);
HOST_FIELD_AT(GAUGES, ModuleDeinit, 8);
HOST_FIELD_AT(GAUGES, ModuleFlags, 12);
HOST_FIELD_AT(GAUGES, ModulePriority, 16);
HOST_FIELD_AT(GAUGES, DialogTable, 20);
HOST_FIELD_AT(GAUGES, gauge_header_ptr, 24);

HOST_RECORD_SIZE(GAUGESIMPORT, 16);
HOST_FIELD_AT(GAUGESIMPORT, PANELSentry.fnID, 0);
HOST_FIELD_AT(GAUGESIMPORT, PANELSentry.fnptr, 4);
HOST_FIELD_AT(GAUGESIMPORT, dummyentry.fnID, 8);
HOST_FIELD_AT(GAUGESIMPORT, dummyentry.fnptr, 12);

#undef HOST_FIELD_AT
#undef HOST_RECORD_SIZE
#undef HOST_STATIC_ASSERT
#endif
