/*
 * Adds a colour step to a lazy libvips pipeline: withRowColour only sets up the output image, and
 * generateRows fills its pixels when a region is asked for. Each sequence works with an input
 * region of its own, while the one colour object is shared by them all through a const reference.
 */
#include "Platform/ImageIO/VipsRowColour.hpp"

#include <utility>

namespace kelmora::imageio {

namespace {

struct RowColourState {
  std::shared_ptr<const ImageRowColour> colour;
};

int generateRows(VipsRegion* out, void* sequence, void*, void* state, gboolean*) {
  auto* in = static_cast<VipsRegion*>(sequence);
  const VipsRect& area = out->valid;
  // Must come before the addresses are taken, since preparing can point the region at other
  // memory.
  if (vips_region_prepare(in, &area) != 0) return -1;
  const auto* source = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(in, area.left, area.top));
  auto* target = reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, area.top));
  const auto& colour = *static_cast<const RowColourState*>(state)->colour;
  if (!colour.apply(source, VIPS_REGION_LSKIP(in), target, VIPS_REGION_LSKIP(out), area.width, area.height,
                    ImageRowColour::rgb)) {
    vips_error("kelmora", "%s", "colour step failed");
    return -1;
  }
  return 0;
}

}  // namespace

vips::VImage withRowColour(const vips::VImage& rgb, std::shared_ptr<const ImageRowColour> colour) {
  if (rgb.bands() != 3 || rgb.format() != VIPS_FORMAT_UCHAR || rgb.get_image()->Coding != VIPS_CODING_NONE)
    throw vips::VError("colour step needs 8-bit RGB");
  VipsImage* in = rgb.get_image();
  VipsImage* out = vips_image_new();
  // Whole rows, a few at a time, as the decode and the resize before it make them.
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_FATSTRIP, in, nullptr) != 0) {
    g_object_unref(out);
    throw vips::VError();
  }
  auto* state = new RowColourState{std::move(colour)};
  // Tied to `out`, so the state is freed with it, on the failure path below too.
  g_object_set_data_full(G_OBJECT(out), "kelmora-row-colour", state,
                         [](gpointer p) { delete static_cast<RowColourState*>(p); });
  // The input lives as long as the result reads it.
  g_object_ref(in);
  // Gives `out` the reference taken above, to drop when it closes; without that extra one it would
  // drop the reference `rgb` holds.
  vips_object_local(out, in);
  if (vips_image_generate(out, vips_start_one, generateRows, vips_stop_one, in, state) != 0) {
    g_object_unref(out);
    throw vips::VError();
  }
  return vips::VImage(out);
}

}  // namespace kelmora::imageio
