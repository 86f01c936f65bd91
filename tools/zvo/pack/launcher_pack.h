// The self-contained program of zvo pack: the launcher with the viewer ("EXE" 101,
// SZDD-compressed unless stored), the image file ("ZEVO" 102, as it is) and the flags
// ("FLAGS" 103) carried as resources; or, for a tour, the tour file and its scenes in
// place of the image file. For Linux launchers the resources are an
// appended archive; for Windows launchers, a new resource section of the PE file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvo::pack {

struct CarriedFiles {
  std::vector<uint8_t> launcher;
  std::vector<uint8_t> viewer;
  std::vector<uint8_t> image;
  // A tour instead of the image ("TOUR" 104 and "SCENE" 1, 2, ...: tour_pack.h); the
  // image is carried when `tour` is empty.
  std::vector<uint8_t> tour;
  std::vector<std::vector<uint8_t>> scenes;
  bool storeViewer = false;  // carry the viewer uncompressed
  bool autoTurn = false;     // the view starts turning by itself
};

struct PackedProgram {
  std::vector<uint8_t> bytes;
  size_t launcherSize = 0;       // the launcher without any archive it carried before
  size_t viewerSize = 0;         // the viewer as read
  size_t carriedViewerSize = 0;  // the viewer as carried
  size_t pictureSize = 0;        // the picture, or the tour file and all its scenes
};

#if !defined(_WIN32)
// Linux launcher: the resources appended as an archive (one the launcher already
// carried is replaced). Not in the Windows build, which packs Windows launchers only.
PackedProgram packForLinux(CarriedFiles files);
#endif

// Windows launcher: false with `reason` when its PE file cannot take the resources. The
// launcher and the viewer are packed without their debug information.
bool packForWindows(CarriedFiles files, PackedProgram& out, std::string& reason);

}  // namespace zvo::pack
