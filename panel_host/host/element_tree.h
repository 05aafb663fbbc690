#pragma once
// A gauge's element tree as the host reaches it: from the head (the first entry of the gauge's
// element list, and only that entry) through each element's null-terminated next list.
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

enum : size_t {
    MAX_TREE_ELEMENTS = 256,  // more than this means the lists loop back on themselves
    MAX_NEXT_LIST = 64,       // entries of one next list before its null
};

// The elements under `head`, the head first and then each next list depth-first: the order in
// which they are drawn, later ones over earlier ones. Returns what is wrong with the tree (too many
// elements, a next list with no null within MAX_NEXT_LIST entries, an element of a type the bench
// has no picture field for), or an empty string.
std::string collect_elements(ELEMENT_HEADER *head, std::vector<ELEMENT_HEADER *> &elements);

// The element's picture field, the first field after its header, which install fills and kill
// clears. Only for ELEMENT_TYPE_STATIC_IMAGE and ELEMENT_TYPE_ICON.
IMAGE **element_image_field(ELEMENT_HEADER &element);
