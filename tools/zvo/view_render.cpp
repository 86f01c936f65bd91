/*
 * Turns a loaded picture and a view into a drawn bitmap. Both functions query the picture's
 * decoder for its lens model and pass stored angles through the drawable helpers before use. A
 * renderer is given orientation, scale, view, source and target, then either draws or only
 * supplies its view state to the exact projection.
 */
#include "tools/zvo/view_render.h"

#include "imagefile/decoder_interfaces.h"
#include "imagefile/lens_model.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/warp_renderer.h"

namespace zvo {

zevo::ViewAngles viewerDefaultView(LoadedPicture& picture) {
  zevo::ViewAngles view;
  view = zevo::drawableView(*zevo::queryOrThrow<zevo::LensModel>(picture.decoder.get())->getDefaultView(&view));
  zevo::ComHolder<zevo::ImageLoader> loader = zevo::queryOrThrow<zevo::ImageLoader>(picture.decoder.get());
  const float minimum = loader->getMinimumZoom();
  const float maximum = loader->getMaximumZoom();
  // A limit of 0 means none is set. With a minimum of 1.5, a zoom of 1.0 becomes 1.5. The maximum
  // is applied last, so it wins if the two conflict.
  if (minimum != 0.0f && minimum >= view.zoom) view.zoom = minimum;
  if (maximum != 0.0f && maximum <= view.zoom) view.zoom = maximum;
  return view;
}

zevo::HResult renderView(LoadedPicture& picture, int32_t width, int32_t height, int32_t depth,
                         const std::optional<zevo::ViewAngles>& view, RenderMethod method,
                         zevo::ComHolder<zevo::MemoryBitmap>& frame) {
  zevo::ComHolder<zevo::LensModel> lens = zevo::queryOrThrow<zevo::LensModel>(picture.decoder.get());
  frame = zevo::ComHolder<zevo::MemoryBitmap>(new zevo::MemoryBitmap(width, height, depth));
  zevo::ComHolder<zevo::WarpRenderer> renderer(method == RenderMethod::Plain ? new zevo::WarpRenderer()
                                                                             : new zevo::AcceleratedWarpRenderer());
  zevo::ViewAngles angles;
  // The variable is reused for the view below, so the orientation must reach the renderer first.
  angles = zevo::drawableOrientation(*lens->getLensOrientation(&angles));
  renderer->setLensOrientation(angles.pan, angles.tilt, angles.roll, angles.zoom);
  renderer->setScale(lens->getScale());
  if (view) {
    angles = *view;
  } else {
    angles = zevo::drawableView(*lens->getDefaultView(&angles));
  }
  renderer->setView(angles.pan, angles.tilt, angles.roll, angles.zoom);
  renderer->setSourceAndTarget(lens.get(), frame.get());
  // Exact never calls render(); its renderer, an accelerated one, only holds the state for the
  // snapshot.
  if (method != RenderMethod::Exact) return renderer->render();
  float ox = 0, oy = 0;
  frame->origin(&ox, &oy);
  zevo::ExactProjection exact(renderer->viewState()->snapshot(), lens.get(), ox, oy);
  return exact.render(frame.get());
}

}  // namespace zvo
