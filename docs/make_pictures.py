#!/usr/bin/python3
"""Copies the demo's panel pictures into docs/.

    docs/make_pictures.py [DEMO_OUT [DOCS]]     (defaults: out/demo and docs, after ./run demo)

From the demo's four-times enlargements, all drawn by the bench itself: panel_all_off.png,
panel_master_on.png and panel_both_on.png, each with the host's lamps under the panel (the bench's
`snapshot --lamps`: the 23 power flags, then the nav lights), and panel_click_areas.png, the
all-off panel with the gauges' registered child mouse rectangles outlined (`snapshot --click-areas`).
"""

import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
COPIES = {"1_all_off_lamps_x4.png": "panel_all_off.png", "2_master_on_lamps_x4.png": "panel_master_on.png",
          "3_nav_lights_on_lamps_x4.png": "panel_both_on.png", "1_all_off_click_areas_x4.png": "panel_click_areas.png"}


def main():
    demo_out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "out/demo"
    docs = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "docs"
    missing = [name for name in COPIES if not (demo_out / name).is_file()]
    if missing:
        sys.exit(f"make_pictures: {demo_out} lacks {', '.join(missing)}: run ./run demo first")
    docs.mkdir(parents=True, exist_ok=True)
    for source, target in COPIES.items():
        shutil.copyfile(demo_out / source, docs / target)
    print(f"make_pictures: wrote {', '.join(sorted(COPIES.values()))} into {docs}")


if __name__ == "__main__":
    main()
