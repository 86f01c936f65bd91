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

// Renders `view` (the picture's default view when empty) of `picture` into a new
// width x height frame of `depth` bits. The renderer's result: E_FAIL for a picture
// it cannot address.
zevo::HResult renderView(LoadedPicture& picture, int32_t width, int32_t height, int32_t depth,
                         const std::optional<zevo::ViewAngles>& view, RenderMethod method,
                         zevo::ComHolder<zevo::MemoryBitmap>& frame);

}  // namespace zvo
