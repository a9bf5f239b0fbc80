/*
 * Draws textured triangles on the CPU with the shape of a GPU API. Textures are byte buffers or
 * views of a bitmap, a library finds functions by name, and a pipeline pairs one vertex function
 * with one fragment function. A draw call turns vertices into pixel positions, works out the
 * covered span of each row and passes it to the fragment function, which samples the source
 * texture and writes the target bytes. Rows are split over the shared compute pool, so a fragment
 * function must cope with running on several threads at once.
 */
#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/ImageProcessing/ComputePool.hpp"

namespace kelmora {

namespace {

bool swapsRedAndBlue(KelmoraDepthPixelFormat format) {
  return format == KelmoraDepthPixelFormat::bgra8Unorm;
}

// Reads one pixel of a four-byte texture as R, G, B, A.
std::array<float, 4> texel(const KelmoraDepthTexture& t, std::span<const std::uint8_t> bytes, int x, int y) {
  // Rows are found through bytesPerRow, not width · 4, because a wrapped bitmap brings its own
  // stride.
  const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * t.bytesPerRow() + x * 4;
  const bool bgra = swapsRedAndBlue(static_cast<KelmoraDepthPixelFormat>(t.pixelFormat()));
  return {static_cast<float>(bgra ? p[2] : p[0]), static_cast<float>(p[1]),
          static_cast<float>(bgra ? p[0] : p[2]), static_cast<float>(p[3])};
}

// The triangle of vertices 0, 1 and 2 reaches (3, -1) and (-1, 3), so the part inside -1…1 is the
// whole target.
std::array<float, 2> presentVertex(int vertexIndex) {
  return {vertexIndex == 1 ? 3.0f : -1.0f, vertexIndex == 2 ? 3.0f : -1.0f};
}

// Texture 0 sampled bilinearly at each fragment's position (clamped to the edge) in 8-bit fixed
// point, two channels of a pixel per 32-bit lane (weights 0…256 per axis).
void presentFragment(const KelmoraDepthTexture& texture, float v, float u0, float du, int count,
                     KelmoraDepthPixelFormat outFormat, std::uint8_t* out) {
  const int w = texture.width(), h = texture.height();
  // An empty texture gives transparent black; going on would clamp to an upper bound of -1, below
  // the lower one.
  if (w < 1 || h < 1) {
    std::fill_n(out, static_cast<std::size_t>(count) * 4, 0);
    return;
  }
  // The filter treats all four channels alike, so bytes are reordered only when source and target
  // orders differ.
  const bool swap = swapsRedAndBlue(static_cast<KelmoraDepthPixelFormat>(texture.pixelFormat())) !=
                    swapsRedAndBlue(outFormat);
  // Texel centres lie at half positions, hence the 0.5. With h = 4 and v = 0.5, fy is 1.5, so rows
  // 1 and 2 are mixed with wy = 128. On the last row y1 equals y0, which keeps the read inside the
  // texture.
  const float fy = std::clamp(v * h - 0.5f, 0.0f, static_cast<float>(h - 1));
  const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, h - 1);
  const std::uint32_t wy = static_cast<std::uint32_t>((fy - y0) * 256 + 0.5f);
  const auto bytes = texture.bytes();
  const std::uint8_t* top = bytes.data() + static_cast<std::size_t>(y0) * texture.bytesPerRow();
  const std::uint8_t* bottom = bytes.data() + static_cast<std::size_t>(y1) * texture.bytesPerRow();
  auto load = [](const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
  };
  constexpr std::uint32_t mask = 0x00FF00FF;
  // A lane peaks at 255 · 256 + 128 = 65408, so it never carries into its neighbour. Mixing 10 and
  // 20 with t = 64 gives (1920 + 1280 + 128) >> 8 = 13.
  auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t t) {
    // Both lanes at once: (a·(256 − t) + b·t) / 256, rounded, per channel held in a 16-bit lane.
    return ((a * (256 - t) + b * t + 0x00800080u) >> 8) & mask;
  };
  for (int i = 0; i < count; ++i) {
    // The position is computed afresh from i instead of being accumulated, so rounding errors
    // don't grow along the span.
    const float fx = std::clamp((u0 + du * i) * w - 0.5f, 0.0f, static_cast<float>(w - 1));
    const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, w - 1);
    const std::uint32_t wx = static_cast<std::uint32_t>((fx - x0) * 256 + 0.5f);
    const std::uint32_t a = load(top + x0 * 4), b = load(top + x1 * 4);
    const std::uint32_t c = load(bottom + x0 * 4), d = load(bottom + x1 * 4);
    const std::uint32_t even = mix(mix(a & mask, b & mask, wx), mix(c & mask, d & mask, wx), wy);
    const std::uint32_t odd =
        mix(mix((a >> 8) & mask, (b >> 8) & mask, wx), mix((c >> 8) & mask, (d >> 8) & mask, wx), wy);
    std::uint32_t pixel = even | (odd << 8);
    // Exchanges bits 0–7 with bits 16–23 and keeps the rest: 0x11223344 becomes 0x11443322.
    if (swap) pixel = (pixel & 0xFF00FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
    std::memcpy(out + static_cast<std::size_t>(i) * 4, &pixel, 4);
  }
}

// Twice the signed area of the triangle a, b, (x, y); the sign tells on which side of the line a–b
// the point lies, and 0 means on it.
double edge(const std::array<double, 2>& a, const std::array<double, 2>& b, double x, double y) {
  return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
}

}  // namespace

std::string kelmoraDepthPixelFormatName(int raw) {
  if (raw == static_cast<int>(KelmoraDepthPixelFormat::rgba8Unorm)) return "rgba8Unorm";
  if (raw == static_cast<int>(KelmoraDepthPixelFormat::bgra8Unorm)) return "bgra8Unorm";
  return "format" + std::to_string(raw);
}

// The pixels stay in the bitmap, which the texture holds on to, and are taken to be in BGRA order.
// A null bitmap gives a null texture.
std::shared_ptr<const KelmoraDepthTexture> KelmoraDepthTexture::wrapping(ImageBitmapRef bitmap,
                                                                         std::uint64_t deviceRegistryID) {
  if (!bitmap) return nullptr;
  std::shared_ptr<KelmoraDepthTexture> texture(new KelmoraDepthTexture);
  texture->width_ = bitmap->width();
  texture->height_ = bitmap->height();
  texture->format_ = KelmoraDepthPixelFormat::bgra8Unorm;
  texture->device_ = deviceRegistryID;
  texture->bytesPerRow_ = bitmap->stride();
  // Moved last, since the lines above still read through bitmap.
  texture->bitmap_ = std::move(bitmap);
  return texture;
}

// Negative sizes become 0. The rows are tightly packed and start as transparent black.
std::shared_ptr<KelmoraDepthTexture> KelmoraDepthTexture::target(int width, int height,
                                                                 KelmoraDepthPixelFormat format,
                                                                 std::uint64_t deviceRegistryID) {
  std::shared_ptr<KelmoraDepthTexture> texture(new KelmoraDepthTexture);
  texture->width_ = std::max(width, 0);
  texture->height_ = std::max(height, 0);
  texture->format_ = format;
  texture->device_ = deviceRegistryID;
  texture->bytesPerRow_ = static_cast<std::size_t>(texture->width_) * 4;
  texture->owned_.assign(texture->bytesPerRow_ * texture->height_, 0);
  return texture;
}

// The span is a view, valid only while the texture lives.
std::span<const std::uint8_t> KelmoraDepthTexture::bytes() const {
  if (bitmap_) return bitmap_->pixels();
  return owned_;
}

// The result is tightly packed RGBA whatever the stride and channel order of the source. The
// detour through float is exact for values 0…255.
std::vector<std::uint8_t> KelmoraDepthTexture::rgbaBytes() const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4);
  const auto source = bytes();
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const auto p = texel(*this, source, x, y);
      for (int i = 0; i < 4; ++i)
        out[(static_cast<std::size_t>(y) * width_ + x) * 4 + i] = static_cast<std::uint8_t>(p[i]);
    }
  }
  return out;
}

const KelmoraDepthLibrary& KelmoraDepthLibrary::application() {
  // The compute entries carry a name and kind but no callable, so a render pipeline can't be made
  // from them.
  static const KelmoraDepthLibrary library({
      {"kelmoraDepthGather", KelmoraDepthFunction::Kind::compute},
      {"kelmoraDepthSplat", KelmoraDepthFunction::Kind::compute},
      {"kelmoraDepthComposite", KelmoraDepthFunction::Kind::compute},
      {"kelmoraDepthPresentVertex", KelmoraDepthFunction::Kind::vertex, presentVertex},
      {"kelmoraDepthPresentFragment", KelmoraDepthFunction::Kind::fragment, nullptr, presentFragment},
  });
  return library;
}

// The pointer refers into the library's own list, so it must not outlive the library. An unknown
// name gives null, which the pipeline's make accepts and answers with null.
const KelmoraDepthFunction* KelmoraDepthLibrary::function(std::string_view name) const {
  for (const KelmoraDepthFunction& f : functions_)
    if (f.name == name) return &f;
  return nullptr;
}

std::shared_ptr<const KelmoraDepthRenderPipeline> KelmoraDepthRenderPipeline::make(
    const KelmoraDepthFunction* vertex, const KelmoraDepthFunction* fragment,
    KelmoraDepthPixelFormat colorFormat) {
  // Kind and callable are both checked here so that draw can call them untested. The pipeline
  // keeps the raw pointers, so the functions must outlive it.
  if (!vertex || !fragment || vertex->kind != KelmoraDepthFunction::Kind::vertex || !vertex->vertex ||
      fragment->kind != KelmoraDepthFunction::Kind::fragment || !fragment->fragment)
    return nullptr;
  if (colorFormat != KelmoraDepthPixelFormat::bgra8Unorm &&
      colorFormat != KelmoraDepthPixelFormat::rgba8Unorm)
    return nullptr;
  std::shared_ptr<KelmoraDepthRenderPipeline> pipeline(new KelmoraDepthRenderPipeline);
  pipeline->vertex_ = vertex;
  pipeline->fragment_ = fragment;
  pipeline->format_ = colorFormat;
  return pipeline;
}

bool KelmoraDepthRenderPipeline::draw(const KelmoraDepthTexture& texture0, KelmoraDepthTexture& target,
                                      int vertexCount) const {
  // A format mismatch is the only failure; an empty target counts as drawn.
  if (target.pixelFormat() != static_cast<int>(format_)) return false;
  const int w = target.width(), h = target.height();
  auto out = target.mutableBytes();
  if (w < 1 || h < 1 || out.empty()) return true;
  // Leftover vertices are ignored: a count of 5 draws one triangle. Later triangles overwrite
  // earlier ones, without blending.
  for (int first = 0; first + 2 < vertexCount; first += 3) {
    // Clip space to target pixels, y downward.
    std::array<std::array<double, 2>, 3> p;
    for (int k = 0; k < 3; ++k) {
      const auto clip = vertex_->vertex(first + k);
      // On a 100 × 50 target the vertices of presentVertex land at (0, 50), (200, 50) and (0,
      // -50).
      p[k] = {(clip[0] + 1.0) * 0.5 * w, (1.0 - clip[1]) * 0.5 * h};
    }
    const double area = edge(p[0], p[1], p[2][0], p[2][1]);
    if (area == 0) continue;
    // Multiplying by the sign makes the inside positive for either winding, so no triangle is
    // culled by its direction.
    const double sign = area > 0 ? 1 : -1;
    const int x0 = std::clamp(static_cast<int>(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))), 0, w);
    const int x1 = std::clamp(static_cast<int>(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))), 0, w);
    const int y0 = std::clamp(static_cast<int>(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))), 0, h);
    const int y1 = std::clamp(static_cast<int>(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))), 0, h);
    ComputePool::shared().parallelFor(
        y1 - y0,
        [&](int begin, int end) {
          for (int y = y0 + begin; y < y0 + end; ++y) {
            // The covered span of this row: pixel centres on the inner side of all three edges, each
            // edge a linear bound on the centre's x.
            const double cy = y + 0.5;
            double lo = x0, hi = x1;
            bool empty = false;
            for (int k = 0; k < 3 && !empty; ++k) {
              const auto& a = p[k];
              const auto& b = p[(k + 1) % 3];
              // The edge function is written as slope · x + offset, at least 0 inside. In the 100
              // × 50 example, row 0 gets slope -100 and offset 10100 from its slanted edge, a
              // bound of x ≤ 101, so the whole row is covered.
              const double slope = -(b[1] - a[1]) * sign;
              const double offset = ((b[0] - a[0]) * (cy - a[1]) + (b[1] - a[1]) * a[0]) * sign;
              if (slope > 0) {
                lo = std::max(lo, -offset / slope);
              } else if (slope < 0) {
                hi = std::min(hi, -offset / slope);
              } else if (offset < 0) {
                // A horizontal edge can't bound x; the row lies wholly inside or outside it.
                empty = true;
              }
            }
            if (empty) continue;
            // A pixel counts when its centre is within lo…hi, ends included, and last is
            // exclusive. With lo = 2.3 and hi = 5.5, first is 2 and last is 6. This first hides
            // the vertex index of the outer loop.
            const int first = std::max(x0, static_cast<int>(std::ceil(lo - 0.5)));
            const int last = std::min(x1, static_cast<int>(std::floor(hi - 0.5)) + 1);
            if (first >= last) continue;
            std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * target.bytesPerRow() + first * 4;
            // Positions are taken at pixel centres: in a target 4 wide, pixel 0 has u = 0.125,
            // which a texture 4 wide samples at 0.125 · 4 - 0.5 = 0, exactly texel 0.
            fragment_->fragment(texture0, static_cast<float>(cy / h), static_cast<float>((first + 0.5) / w),
                                static_cast<float>(1.0 / w), last - first, format_, o);
          }
        },
        {}, 16);
  }
  return true;
}

std::shared_ptr<const KelmoraDepthDevice> KelmoraDepthDevice::systemDefault() {
  // Built once, on the first call, so the name keeps the thread count of that moment, such as
  // cpu-8-threads.
  static const auto device = std::make_shared<const KelmoraDepthDevice>(
      "cpu-" + std::to_string(ComputePool::shared().threadCount()) + "-threads", 1,
      &KelmoraDepthLibrary::application());
  return device;
}

}  // namespace kelmora
