#pragma once
// The panel system's records as gauge modules and the panel system share them. Every field is a
// 32-bit word or a pointer unless its comment says otherwise. The gauges' own values for these
// records live in each deliverable's records file; the panel system (panel_host/) fills the fields
// marked "host's".
#include <stdint.h>

#include "gauge_frame/gauge_call.h"

extern "C" {

typedef uint32_t UINT32;
typedef int32_t SINT32;
typedef double FLOAT64;  // 64-bit IEEE double: the one field type that is not a 32-bit word

// Handle of a loaded gauge module, as the panel system passes it to install. On Windows it is the
// module's HMODULE; the gauge hands it on to the resource calls and never looks inside.
typedef void *MODULE_HANDLE;

struct GAUGEHDR;

struct PIXPOINT {
    SINT32 x;  // pixels, to the right
    SINT32 y;  // pixels, downwards
};

struct PIXSIZE {
    UINT32 width;   // pixels
    UINT32 height;  // pixels
};

struct PIXBOX {
    SINT32 x;       // left edge, pixels within the gauge
    SINT32 y;       // top edge, pixels within the gauge
    SINT32 width;   // pixels
    SINT32 height;  // pixels
};

// A picture that the panel system built from one of the module's bitmaps at element install.
// The gauge only takes the address of `size`, the record's second field behind one 32-bit word,
// and hands it to mouse_list_install.
struct IMAGE {
    UINT32 format;       // host's: how `pixels` is laid out
    PIXSIZE size;        // host's: the picture's size in pixels
    UINT32 row_pixels;   // host's: pixels from one row to the next
    uint32_t *pixels;    // host's: top-down rows of 0x00RRGGBB pixels
};

// Image flags: bit 30 hides the element. Bits 0 and 1 are the host's drawing options and are never
// changed by a gauge.
enum : UINT32 {
    IMAGE_HIDDEN = 0x40000000u,
};

// Values of the host that the gauges and the host share.
enum : UINT32 {
    MOUSE_EVENT_LEFT_CLICK = 0x20000000,  // a left click, as a bit of a mouse rectangle's event mask
    NAV_LIGHTS_ON_EVENT = 0x10208,        // key event: the navigation lights on
    NAV_LIGHTS_OFF_EVENT = 0x10209,       // key event: the navigation lights off
    HOST_VARIABLE_NAV_LIGHTS = 10,        // host variable: the navigation lights' state, a FLOAT64
    VAR_TYPE_SINT32 = 19,                 // register_var_by_name's type code of a 32-bit integer
};

enum : UINT32 {
    ELEMENT_TYPE_STATIC_IMAGE = 0,
    ELEMENT_TYPE_ICON = 4,
};

enum : UINT32 {
    ICON_SWITCH_TYPE_SET_CUR_ICON = 0,
};

// One entry of an element's failure list: while host failure `failure_key` is active the host may
// draw the element differently. The list ends with an all-zero entry.
struct FAILURE_RECORD {
    UINT32 failure_key;  // host failure number; 0 ends the list
    UINT32 action;       // host's choice of what to do; 0 in our gauges
};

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
struct ELEMENT_STATIC_IMAGE {
    ELEMENT_HEADER header;
    IMAGE *image;     // host's: set by element_list_install, released by element_list_kill
    UINT32 reserved;  // 0
};

// A picture chosen from a set of icons. Our gauges declare two icons and never change cur_icon;
// which picture shows is decided by the hidden bit alone.
struct ELEMENT_ICON {
    ELEMENT_HEADER header;
    IMAGE *image;          // host's: set by element_list_install, released by element_list_kill
    UINT32 num_icons;      // declared number of pictures (2 in our gauges)
    UINT32 switch_type;    // ICON_SWITCH_TYPE_SET_CUR_ICON
    UINT32 switch_count;   // 0
    SINT32 cur_icon;       // 0: the only picture the module holds for this icon
    SINT32 dst_icon;       // 0
    IMAGE **picon_data;    // null
};

// Mouse function: called by the host for a click in a child mouse rectangle. The two values are
// the host's (the click point within the gauge, x in the low 16 bits and y in the high 16 bits,
// and the event bit that matched the rectangle's mask); our gauges read neither. Returns 0.
typedef SINT32 (GAUGE_CALL *MOUSE_FUNCTION)(UINT32 point, UINT32 event);

enum : UINT32 {
    MOUSE_RECT_EOL = 0,     // ends the list
    MOUSE_RECT_PARENT = 1,  // opens a group of child rectangles
    MOUSE_RECT_CHILD = 2,   // a clickable box
    MOUSE_RECT_END_PARENT = 3,
};

// One record of a gauge's mouse rectangle list.
struct MOUSERECT {
    UINT32 rect_type;                // MOUSE_RECT_*
    PIXBOX relative_box;             // within the gauge, pixels
    SINT32 cursor;                   // host cursor code; -1 none
    UINT32 help_id;                  // 0
    UINT32 event_mask;               // events of these kinds call mouse_function
    MOUSE_FUNCTION mouse_function;   // null for every record but a child
};

// A variable reached through the host: a host variable by id (lookup_var) or a named variable
// (initialize_var_by_name).
struct MODULE_VAR {
    UINT32 id;           // host variable id, for lookup_var
    void *var_ptr;       // set by initialize_var_by_name: the registered address, or null
    UINT32 var_type;     // 0 in our gauges
    FLOAT64 var_value;   // set by lookup_var: the variable's current value
    FLOAT64 var_old;     // 0 in our gauges
};

// The table of panel services; the host writes its address into ImportTable.PANELSentry.fnptr
// before it calls any gauge routine. A gauge reads that pointer afresh at every call and examines
// no result.
struct PANELS {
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
};

typedef void (GAUGE_CALL *QUERY_ROUTINE)(void);
typedef void (GAUGE_CALL *INSTALL_ROUTINE)(MODULE_HANDLE module);
typedef void (GAUGE_CALL *INITIALIZE_ROUTINE)(void);
typedef void (GAUGE_CALL *UPDATE_ROUTINE)(void);
typedef void (GAUGE_CALL *GENERATE_ROUTINE)(UINT32 phase);
typedef void (GAUGE_CALL *DRAW_ROUTINE)(void);
typedef void (GAUGE_CALL *KILL_ROUTINE)(void);
typedef void (GAUGE_CALL *MODULE_ROUTINE)(void);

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
};

// The module record, exported as `Linkage`. Fields in this order.
struct GAUGES {
    UINT32 ModuleID;                  // 0x13
    MODULE_ROUTINE ModuleInit;        // called after the import entry is filled
    MODULE_ROUTINE ModuleDeinit;      // called before the module is unloaded
    UINT32 ModuleFlags;               // 0
    UINT32 ModulePriority;            // 0
    void *DialogTable;                // null
    GAUGEHDR *gauge_header_ptr;       // the module's one gauge
};

enum : UINT32 {
    GAUGE_MODULE_ID = 0x13,
    PANELS_ENTRY_ID = 0x0F,
};

// The import record, exported as `ImportTable`: two entries of two fields each.
struct GAUGESIMPORT {
    struct {
        UINT32 fnID;     // PANELS_ENTRY_ID
        PANELS *fnptr;   // null at load; the host writes its PANELS table here
    } PANELSentry;
    struct {
        UINT32 fnID;     // 0: ends the import list
        void *fnptr;     // null
    } dummyentry;
};

}  // extern "C"
