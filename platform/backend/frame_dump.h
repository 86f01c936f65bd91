// ZEVO_DUMP_FRAMES=DIR: every frame a window presents, written as a numbered PNG file
// (DIR/windowNN-frameNNNNNN.png, under that name once complete), on every backend. A debugging aid: failures to write
// are ignored.
#pragma once

#include <cstdint>

namespace zevo::backend {

// True when ZEVO_DUMP_FRAMES names a folder.
bool dumpingFrames();
// Writes frame `serial` (1 for the first) of the window opened `windowNumber`th, from
// top-down 0x00RRGGBB pixels.
void dumpFrame(int windowNumber, uint64_t serial, const uint32_t* pixels, int width, int height);

}  // namespace zevo::backend
