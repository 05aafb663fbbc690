// Walking a gauge's element tree within fixed bounds, so that a broken module cannot send the
// bench round a loop.
#include "panel_host/host/element_tree.h"

#include <cstddef>

#include "panel_host/host/bitmap_image.h"

// Flattens a gauge's tree into one vector by recursion and finds an element's picture slot. All
// levels append to the caller's vector, and the first fault unwinds them all, leaving there what
// was gathered so far.
static_assert(offsetof(ELEMENT_STATIC_IMAGE, image) == sizeof(ELEMENT_HEADER), "picture field follows the header");
static_assert(offsetof(ELEMENT_ICON, image) == sizeof(ELEMENT_HEADER), "picture field follows the header");

namespace {

std::string visit(ELEMENT_HEADER *element, std::vector<ELEMENT_HEADER *> &elements) {
    // Counts visits, not distinct elements, so a list that leads back to its own element ends here
    // at the 257th visit.
    if (elements.size() == MAX_TREE_ELEMENTS)
        return "element tree has more than " + std::to_string(MAX_TREE_ELEMENTS) + " elements (a loop?)";
    if (element->element_type != ELEMENT_TYPE_STATIC_IMAGE && element->element_type != ELEMENT_TYPE_ICON)
        return "element " + resource_id_text(element->resource_id) + " has type " +
               std::to_string(element->element_type) + "; the bench draws static images (0) and icons (4)";
    elements.push_back(element);
    if (element->next_element == nullptr) return {};
    for (size_t i = 0;; ++i) {
        // Checked before the entry is read: the null must be among entries 0 to 63.
        if (i == MAX_NEXT_LIST)
            return "next list of element " + resource_id_text(element->resource_id) + " has no null within " +
                   std::to_string(MAX_NEXT_LIST) + " entries";
        ELEMENT_HEADER *child = element->next_element[i];
        if (child == nullptr) return {};
        const std::string fault = visit(child, elements);
        if (!fault.empty()) return fault;
    }
}

}  // namespace

std::string collect_elements(ELEMENT_HEADER *head, std::vector<ELEMENT_HEADER *> &elements) {
    elements.clear();
    if (head == nullptr) return "the element list's first entry is null";
    return visit(head, elements);
}

// Any type but an icon is taken as a static image, so the element must already have passed
// collect_elements.
IMAGE **element_image_field(ELEMENT_HEADER &element) {
    if (element.element_type == ELEMENT_TYPE_ICON) return &reinterpret_cast<ELEMENT_ICON &>(element).image;
    return &reinterpret_cast<ELEMENT_STATIC_IMAGE &>(element).image;
}
