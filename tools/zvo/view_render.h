// One view of a loaded picture rendered into a memory bitmap, as the viewer draws it:
// the verbs that make pictures of views (render, thumbnail) share it.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "render/memory_bitmap.h"
#include "tools/zvo/decoded_picture.h"

namespace zvo {

enum class RenderMethod { Accelerated, Plain, Exact };

// The viewer window's client area at its default size (640 x 480 with its frame).
inline constexpr int32_t kViewerClientWidth = 632;
inline constexpr int32_t kViewerClientHeight = 453;

// The view the viewer opens a loaded picture at: its default view as drawn (a header may
// hold anything), the zoom within the picture's own limits.
zevo::ViewAngles viewerDefaultView(LoadedPicture& picture);

// Renders `view` (the picture's default view when empty) of `picture` into a new
// width x height frame of `depth` bits. The renderer's result: E_FAIL for a picture
// it cannot address.
zevo::HResult renderView(LoadedPicture& picture, int32_t width, int32_t height, int32_t depth,
                         const std::optional<zevo::ViewAngles>& view, RenderMethod method,
                         zevo::ComHolder<zevo::MemoryBitmap>& frame);

}  // namespace zvo
