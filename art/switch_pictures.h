// The six switch pictures the two gauge modules show.
//
// lumatog (nav lights) is a toggle switch on a round bezel with a hex nut;
// its background holds the bezel and its two icons hold the bat, up for ON
// and down for OFF, placed on the panel at (20,20) and (21,20) so the bat's
// base lands on the bezel centre. ombrix (master) draws nothing behind its
// lever, so its background is all see-through; each of its icons holds the
// lever together with the hex nut at its pivot, one pivot for both positions.
#pragma once

#include "indexed_picture.h"

IndexedPicture lumatog_background();
IndexedPicture lumatog_on();
IndexedPicture lumatog_off();
IndexedPicture ombrix_background();
IndexedPicture ombrix_on();
IndexedPicture ombrix_off();
