#pragma once
// One gauge on the panel: its module, the records the host takes from it, where it stands, how far
// its life has gone, and what the host keeps for it (its element images, mouse list and surface).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/bitmap_image.h"
#include "panel_host/host/mouse_list.h"
#include "panel_host/host/panel_renderer.h"
#include "panel_host/os/module_loader.h"

enum class GaugeLife { loaded, installed, initialized, killed };

struct PlacedGauge {
    std::string name;                 // the scenario's name for it
    LoadedModule module;
    GAUGEHDR *header = nullptr;       // Linkage.gauge_header_ptr
    ELEMENT_HEADER *head = nullptr;   // header->elements_list[0]: the one entry the host takes
    PIXPOINT place{};                 // top-left corner on the panel
    PIXSIZE placed_size{};            // drawn and clicked at this size; 0 for its own size
    GaugeLife life = GaugeLife::loaded;

    std::vector<std::pair<ELEMENT_HEADER *, std::unique_ptr<BuiltImage>>> images;  // built at install
    MouseList mouse;
    Surface surface;                  // what the last element_list_plot drew; sized by the head's picture
    bool drawn = false;               // plotted since install
    std::vector<const ELEMENT_HEADER *> last_drawn;  // elements of the last plot

    PIXSIZE own_size() const;         // the size given at mouse_list_install, else the surface's
    PIXSIZE shown_size() const;       // placed_size, else own_size
};
