#include "Platform/ImageIO/JpegFittedDecoder.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <memory>

#include "Platform/ImageIO/ImageLibraryLog.hpp"

namespace kelmora::imageio {
namespace {

// Read from the file in pieces of this size, so that a 50 MB file is never held whole.
constexpr std::size_t kFittedReadChunk = 64 * 1024;

struct FittedJpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void fittedJpegExit(j_common_ptr info) {
  logJpegMessage(info);
  std::longjmp(reinterpret_cast<FittedJpegFailure*>(info->err)->jump, 1);
}

// A warning means damaged data: the caller's road decodes such a file as it always did.
void fittedJpegMessage(j_common_ptr info, int level) {
  if (level < 0) fittedJpegExit(info);
}

// libjpeg's source over a descriptor read with pread, from offset 0 whatever its position.
struct FittedFileSource {
  jpeg_source_mgr manager{};
  int fd = -1;
  off_t offset = 0;
  JOCTET buffer[kFittedReadChunk];
};

void fittedInitSource(j_decompress_ptr) {}

boolean fittedFillInput(j_decompress_ptr info) {
  auto* source = reinterpret_cast<FittedFileSource*>(info->src);
  ssize_t n = 0;
  do {
    n = ::pread(source->fd, source->buffer, sizeof source->buffer, source->offset);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // A file that ends early: libjpeg's own answer, a warning, which ends this decode.
    WARNMS(info, JWRN_JPEG_EOF);
    static const JOCTET end[2] = {0xFF, JPEG_EOI};
    source->manager.next_input_byte = end;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
  }
  source->offset += n;
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = static_cast<std::size_t>(n);
  return TRUE;
}

void fittedSkipInput(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<FittedFileSource*>(info->src);
  if (count <= 0) return;
  auto skip = static_cast<std::size_t>(count);
  if (skip <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += skip;
    source->manager.bytes_in_buffer -= skip;
    return;
  }
  skip -= source->manager.bytes_in_buffer;
  source->offset += static_cast<off_t>(skip);
  source->manager.bytes_in_buffer = 0;
}

void fittedTermSource(j_decompress_ptr) {}

// Where stored pixel (x, y) of a width x height picture lands in the upright one (EXIF orientation).
struct FittedPlacement {
  std::int32_t width, height;
  int orientation;
  std::int32_t uprightWidth() const { return orientation >= 5 ? height : width; }
  std::size_t index(std::int32_t x, std::int32_t y) const {
    std::int32_t ux = x, uy = y;
    switch (orientation) {
      case 2:
        ux = width - 1 - x;
        break;
      case 3:
        ux = width - 1 - x;
        uy = height - 1 - y;
        break;
      case 4:
        uy = height - 1 - y;
        break;
      case 5:
        ux = y;
        uy = x;
        break;
      case 6:
        ux = height - 1 - y;
        uy = x;
        break;
      case 7:
        ux = height - 1 - y;
        uy = width - 1 - x;
        break;
      case 8:
        ux = y;
        uy = width - 1 - x;
        break;
      default:
        break;
    }
    return (static_cast<std::size_t>(uy) * static_cast<std::size_t>(uprightWidth()) +
            static_cast<std::size_t>(ux)) *
           4;
  }
};

// Each source pixel (or row) of a reduction covers [i * f, (i + 1) * f) of the result, f <= 1: it
// adds to at most two result pixels, with the overlaps as weights, which sum to 1 per result pixel.
struct FittedSpan {
  std::int32_t first;
  float weightFirst, weightNext;
};

void fittedSpans(std::int32_t from, std::int32_t to, std::vector<FittedSpan>& spans) {
  spans.resize(static_cast<std::size_t>(from));
  const double f = static_cast<double>(to) / static_cast<double>(from);
  for (std::int32_t i = 0; i < from; ++i) {
    const double a = i * f, b = (i + 1) * f;
    const auto first = std::min<std::int32_t>(static_cast<std::int32_t>(std::floor(a)), to - 1);
    const double split = std::min(b, static_cast<double>(first + 1));
    const bool spills = b > first + 1 && first + 1 < to;
    spans[static_cast<std::size_t>(i)] = {first, static_cast<float>(split - a),
                                          spills ? static_cast<float>(b - split) : 0.0f};
  }
}

// Everything the decode allocates, owned by the frame that calls setjmp: a libjpeg error jumps over
// the decode's own frames, whose destructors would then never run.
struct FittedBuffers {
  std::vector<FittedSpan> columns, rows;
  std::vector<JSAMPLE> line;
  std::vector<float> across, current, next;
  std::vector<std::uint8_t> out;
};

// The decode between jpeg_read_header and the end; false on anything it does not take.
bool fittedDecode(jpeg_decompress_struct& info, const JpegFittedDecoder::Request& request, FittedBuffers& b) {
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // A progressive file holds every coefficient of the picture in libjpeg: nothing to gain here.
  if (info.progressive_mode || (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB &&
                                info.jpeg_color_space != JCS_GRAYSCALE))
    return false;
  const auto width = static_cast<std::int32_t>(info.image_width);
  const auto height = static_cast<std::int32_t>(info.image_height);
  const std::int32_t tw = request.storedWidth, th = request.storedHeight;
  if (tw < 1 || th < 1 || tw > width || th > height) return false;
  unsigned denom = 8;
  while (denom > 1 &&
         ((width + static_cast<std::int32_t>(denom) - 1) / static_cast<std::int32_t>(denom) < tw ||
          (height + static_cast<std::int32_t>(denom) - 1) / static_cast<std::int32_t>(denom) < th))
    denom /= 2;
  info.scale_num = 1;
  info.scale_denom = denom;
  info.out_color_space = JCS_EXT_BGR;
  info.dct_method = JDCT_ISLOW;
  if (!jpeg_start_decompress(&info)) return false;
  const auto iw = static_cast<std::int32_t>(info.output_width);
  const auto ih = static_cast<std::int32_t>(info.output_height);
  if (info.output_components != 3 || iw < tw || ih < th) return false;

  fittedSpans(iw, tw, b.columns);
  fittedSpans(ih, th, b.rows);
  const FittedPlacement placement{tw, th, request.orientation};
  b.out.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4, 0);
  b.line.resize(static_cast<std::size_t>(iw) * 3);
  const std::size_t sumsSize = static_cast<std::size_t>(tw) * 3;
  b.across.resize(sumsSize);
  b.current.assign(sumsSize, 0.0f);
  b.next.assign(sumsSize, 0.0f);
  const auto& columns = b.columns;
  const auto& rows = b.rows;
  auto& out = b.out;
  auto& line = b.line;
  auto& across = b.across;
  auto& current = b.current;
  auto& next = b.next;
  std::int32_t currentRow = 0;
  auto emit = [&](std::int32_t y, const std::vector<float>& sums) {
    for (std::int32_t x = 0; x < tw; ++x) {
      std::uint8_t* p = out.data() + placement.index(x, y);
      for (int c = 0; c < 3; ++c) {
        const float v = sums[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)];
        p[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      p[3] = 255;
    }
  };
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<std::int32_t>(info.output_scanline);
    JSAMPROW row = line.data();
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    std::fill(across.begin(), across.end(), 0.0f);
    for (std::int32_t x = 0; x < iw; ++x) {
      const FittedSpan& s = columns[static_cast<std::size_t>(x)];
      const JSAMPLE* px = line.data() + static_cast<std::size_t>(x) * 3;
      float* first = across.data() + static_cast<std::size_t>(s.first) * 3;
      for (int c = 0; c < 3; ++c) first[c] += s.weightFirst * px[c];
      if (s.weightNext > 0.0f)
        for (int c = 0; c < 3; ++c) first[3 + c] += s.weightNext * px[c];
    }
    const FittedSpan& s = rows[static_cast<std::size_t>(y)];
    while (currentRow < s.first) {
      emit(currentRow++, current);
      current.swap(next);
      std::fill(next.begin(), next.end(), 0.0f);
    }
    for (std::size_t i = 0; i < sumsSize; ++i) current[i] += s.weightFirst * across[i];
    if (s.weightNext > 0.0f)
      for (std::size_t i = 0; i < sumsSize; ++i) next[i] += s.weightNext * across[i];
  }
  while (currentRow < th) {
    emit(currentRow++, current);
    current.swap(next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> JpegFittedDecoder::decode(int fd,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   const Request& request) {
  if (request.orientation < 1 || request.orientation > 8) return std::nullopt;
  jpeg_decompress_struct info{};
  FittedJpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = fittedJpegExit;
  failure.manager.emit_message = fittedJpegMessage;
  failure.manager.output_message = logJpegMessage;
  // Made before setjmp, which a libjpeg error returns to: nothing it holds may change after it.
  const auto file = std::make_unique<FittedFileSource>();
  FittedBuffers buffers;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  if (fd >= 0) {
    file->fd = fd;
    file->manager.init_source = fittedInitSource;
    file->manager.fill_input_buffer = fittedFillInput;
    file->manager.skip_input_data = fittedSkipInput;
    file->manager.resync_to_restart = jpeg_resync_to_restart;
    file->manager.term_source = fittedTermSource;
    info.src = &file->manager;
  } else {
    if (bytes.empty()) {
      jpeg_destroy_decompress(&info);
      return std::nullopt;
    }
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  const bool good = fittedDecode(info, request, buffers);
  jpeg_destroy_decompress(&info);
  if (!good) return std::nullopt;
  return std::move(buffers.out);
}

}  // namespace kelmora::imageio
