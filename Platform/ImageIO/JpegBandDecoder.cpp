#include "Platform/ImageIO/JpegBandDecoder.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

#include "Platform/ImageIO/ImageLibraryLog.hpp"

namespace kelmora::imageio {
namespace {

// Fewer rows of MCUs than this in a band and the context rows cost more than the band saves.
constexpr std::int32_t kMinStepsPerBand = 4;

std::uint32_t readBE16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

bool isUnsupportedFrame(std::uint8_t marker) {
  // Progressive, lossless, hierarchical and arithmetic-coded frames, and the reserved JPG marker.
  return (marker >= 0xC2 && marker <= 0xCB && marker != 0xC4) || (marker >= 0xCD && marker <= 0xCF);
}

// A libjpeg error or warning ends the band's decode at once: the caller then decodes the file whole,
// the way it always did.
struct BandJpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void bandJpegExit(j_common_ptr info) {
  logJpegMessage(info);
  std::longjmp(reinterpret_cast<BandJpegFailure*>(info->err)->jump, 1);
}

void bandJpegMessage(j_common_ptr info, int level) {
  if (level < 0) bandJpegExit(info);
}

// Decodes one band's JPEG and writes its rows [keepFrom, keepTo) (band coordinates) at `target`, one
// row `stride` bytes apart. `scratch` takes the context rows that are not kept.
bool decodeBandJpeg(std::span<const std::uint8_t> jpeg, std::int32_t width, std::int32_t keepFrom,
                    std::int32_t keepTo, std::uint8_t* target, std::size_t stride,
                    std::vector<std::uint8_t>& scratch) {
  scratch.resize(stride);
  jpeg_decompress_struct info{};
  BandJpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = bandJpegExit;
  failure.manager.emit_message = bandJpegMessage;
  failure.manager.output_message = logJpegMessage;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      static_cast<std::int32_t>(info.image_width) != width) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  if (!jpeg_start_decompress(&info) || info.output_components != 4 ||
      static_cast<std::int32_t>(info.output_width) != width) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  bool good = true;
  while (good && info.output_scanline < info.output_height) {
    const auto y = static_cast<std::int32_t>(info.output_scanline);
    JSAMPROW row = y >= keepFrom && y < keepTo ? target + static_cast<std::size_t>(y - keepFrom) * stride
                                               : scratch.data();
    good = jpeg_read_scanlines(&info, &row, 1) == 1;
  }
  // The rows below the band are context only: the rest of the data need not be read.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  return good;
}

}  // namespace

namespace {

// What the markers before the scan say: the frame, the restart interval and where the scan begins.
struct BandJpegHeader {
  std::int32_t width = 0, height = 0;
  int maxH = 0, maxV = 0;
  std::uint32_t restartInterval = 0;
  std::size_t sofHeightOffset = 0, scanDataStart = 0;
};

std::optional<BandJpegHeader> parseBandJpegHeader(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  BandJpegHeader header;
  int components = 0;
  bool haveFrame = false;
  std::size_t at = 2;
  for (;;) {
    if (at >= jpeg.size() || jpeg[at] != 0xFF) return std::nullopt;
    while (at < jpeg.size() && jpeg[at] == 0xFF) ++at;
    if (at + 2 >= jpeg.size()) return std::nullopt;
    const std::uint8_t marker = jpeg[at++];
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
      return std::nullopt;
    const std::uint32_t length = readBE16(jpeg, at);
    if (length < 2 || at + length > jpeg.size()) return std::nullopt;
    if (isUnsupportedFrame(marker)) return std::nullopt;
    if (marker == 0xC0 || marker == 0xC1) {
      if (haveFrame || length < 8 || jpeg[at + 2] != 8) return std::nullopt;
      header.sofHeightOffset = at + 3;
      header.height = static_cast<std::int32_t>(readBE16(jpeg, at + 3));
      header.width = static_cast<std::int32_t>(readBE16(jpeg, at + 5));
      components = jpeg[at + 7];
      if (components != 3 || length < 8 + 3u * 3 || header.width < 1 || header.height < 1)
        return std::nullopt;
      for (int c = 0; c < components; ++c) {
        const std::uint8_t sampling = jpeg[at + 8 + 3 * static_cast<std::size_t>(c) + 1];
        header.maxH = std::max(header.maxH, sampling >> 4);
        header.maxV = std::max(header.maxV, sampling & 0x0F);
      }
      if (header.maxH < 1 || header.maxH > 4 || header.maxV < 1 || header.maxV > 4) return std::nullopt;
      haveFrame = true;
    } else if (marker == 0xDD) {
      if (length != 4) return std::nullopt;
      header.restartInterval = readBE16(jpeg, at + 2);
    } else if (marker == 0xDA) {
      if (!haveFrame || length < 3 || jpeg[at + 2] != components) return std::nullopt;
      header.scanDataStart = at + length;
      break;
    }
    at += length;
  }
  return header;
}

}  // namespace

bool JpegBandDecoder::headerAllowsDirectDecode(std::span<const std::uint8_t> head) {
  return parseBandJpegHeader(head).has_value();
}

std::optional<JpegBandDecoder::Layout> JpegBandDecoder::layout(std::span<const std::uint8_t> jpeg) {
  const auto header = parseBandJpegHeader(jpeg);
  if (!header || header->restartInterval == 0) return std::nullopt;
  Layout result;
  result.width = header->width;
  result.height = header->height;
  result.sofHeightOffset = header->sofHeightOffset;
  result.scanDataStart = header->scanDataStart;
  const std::uint32_t restartInterval = header->restartInterval;
  const int maxH = header->maxH, maxV = header->maxV;

  const std::int64_t mcuWidth = 8 * maxH;
  result.mcuHeight = 8 * maxV;
  const std::int64_t mcusPerRow = (result.width + mcuWidth - 1) / mcuWidth;
  result.mcuRows = static_cast<std::int32_t>((result.height + result.mcuHeight - 1) / result.mcuHeight);
  const std::int64_t intervals = (mcusPerRow * result.mcuRows + restartInterval - 1) / restartInterval;
  // The markers of the scan: stuffed zeros and fill bytes are data; RSTn are recorded; anything else
  // ends the scan, which must then be the end of the picture (one scan only).
  const std::uint8_t* data = jpeg.data();
  std::size_t i = result.scanDataStart;
  for (;;) {
    const void* found = std::memchr(data + i, 0xFF, jpeg.size() - i);
    if (!found) return std::nullopt;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    if (i + 1 >= jpeg.size()) return std::nullopt;
    const std::uint8_t next = data[i + 1];
    if (next == 0x00) {
      i += 2;
    } else if (next == 0xFF) {
      i += 1;
    } else if (next >= 0xD0 && next <= 0xD7) {
      // More markers than the picture has intervals: not a file to cut (and no list to grow unbounded).
      if (static_cast<std::int64_t>(result.restartMarkers.size()) >= intervals) return std::nullopt;
      result.restartMarkers.push_back(i);
      i += 2;
    } else if (next == 0xD9) {
      result.scanDataEnd = i;
      break;
    } else {
      return std::nullopt;
    }
  }

  // Some encoders end the last interval with a marker of its own.
  if (static_cast<std::int64_t>(result.restartMarkers.size()) == intervals &&
      result.restartMarkers.back() + 2 == result.scanDataEnd)
    result.restartMarkers.pop_back();
  if (static_cast<std::int64_t>(result.restartMarkers.size()) != intervals - 1) return std::nullopt;
  result.rowsPerStep =
      static_cast<std::int32_t>(restartInterval / std::gcd<std::int64_t>(restartInterval, mcusPerRow));
  result.intervalsPerStep = result.rowsPerStep * mcusPerRow / restartInterval;
  if (result.mcuRows / result.rowsPerStep < 2 * kMinStepsPerBand) return std::nullopt;
  return result;
}

bool JpegBandDecoder::decodeWholeInto(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out) {
  const auto header = parseBandJpegHeader(jpeg);
  if (!header) return false;
  const std::size_t stride = static_cast<std::size_t>(header->width) * 4;
  if (out.size() != stride * static_cast<std::size_t>(header->height)) return false;
  try {
    std::vector<std::uint8_t> scratch;
    return decodeBandJpeg(jpeg, header->width, 0, header->height, out.data(), stride, scratch);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::optional<std::vector<std::uint8_t>> JpegBandDecoder::decodeBGRA(std::span<const std::uint8_t> jpeg,
                                                                     int threads) {
  const auto header = parseBandJpegHeader(jpeg);
  if (!header) return std::nullopt;
  try {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(header->width) * 4 *
                                     static_cast<std::size_t>(header->height));
    if (!decodeBGRAInto(jpeg, threads, pixels)) return std::nullopt;
    return pixels;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool JpegBandDecoder::decodeBGRAInto(std::span<const std::uint8_t> jpeg, int threads,
                                     std::span<std::uint8_t> pixels) {
  const auto found = layout(jpeg);
  const std::int32_t steps = found ? (found->mcuRows + found->rowsPerStep - 1) / found->rowsPerStep : 0;
  const int bands = std::min(threads, steps / kMinStepsPerBand);
  if (bands < 2) return decodeWholeInto(jpeg, pixels);
  const Layout& l = *found;

  const std::size_t stride = static_cast<std::size_t>(l.width) * 4;
  if (pixels.size() != stride * static_cast<std::size_t>(l.height)) return false;
  const auto intervalCount = static_cast<std::int64_t>(l.restartMarkers.size()) + 1;
  // The interval that MCU row `row` (a multiple of rowsPerStep) starts; past the last row, the count.
  const auto intervalAt = [&](std::int32_t row) -> std::int64_t {
    if (row >= l.mcuRows) return intervalCount;
    return static_cast<std::int64_t>(row / l.rowsPerStep) * l.intervalsPerStep;
  };
  const auto intervalStart = [&](std::int64_t k) {
    return k == 0 ? l.scanDataStart : l.restartMarkers[static_cast<std::size_t>(k - 1)] + 2;
  };
  const auto intervalEnd = [&](std::int64_t k) {
    return k == intervalCount - 1 ? l.scanDataEnd : l.restartMarkers[static_cast<std::size_t>(k)];
  };

  std::atomic<bool> failed{false};
  const auto decodeOneBand = [&](int band) {
    std::vector<std::uint8_t> bytes, scratch;
    const std::int32_t firstStep = steps * band / bands, endStep = steps * (band + 1) / bands;
    const std::int32_t row0 = firstStep * l.rowsPerStep, row1 = std::min(endStep * l.rowsPerStep, l.mcuRows);
    const std::int32_t ext0 = std::max(0, row0 - l.rowsPerStep);
    const std::int32_t ext1 = std::min(l.mcuRows, row1 + l.rowsPerStep);
    const std::int64_t first = intervalAt(ext0), end = intervalAt(ext1);
    const std::int32_t top = ext0 * l.mcuHeight;
    const std::int32_t bottom = ext1 == l.mcuRows ? l.height : ext1 * l.mcuHeight;
    const std::size_t from = intervalStart(first), to = intervalEnd(end - 1);
    bytes.reserve(l.scanDataStart + (to - from) + 2);
    bytes.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(l.scanDataStart));
    bytes[l.sofHeightOffset] = static_cast<std::uint8_t>((bottom - top) >> 8);
    bytes[l.sofHeightOffset + 1] = static_cast<std::uint8_t>((bottom - top) & 0xFF);
    bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(from),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(to));
    // The band's restart markers count from RST0 again, as the decoder of a file of its own expects.
    for (std::int64_t k = first; k + 1 < end; ++k) {
      const std::size_t at = l.restartMarkers[static_cast<std::size_t>(k)] - from + l.scanDataStart;
      bytes[at + 1] = static_cast<std::uint8_t>(0xD0 + (k - first) % 8);
    }
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    const std::int32_t keepFrom = row0 * l.mcuHeight - top;
    const std::int32_t keepTo = std::min(row1 * l.mcuHeight, l.height) - top;
    std::uint8_t* target = pixels.data() + static_cast<std::size_t>(row0) * l.mcuHeight * stride;
    if (!decodeBandJpeg(bytes, l.width, keepFrom, keepTo, target, stride, scratch)) failed = true;
  };
  // A band's buffers may fail to allocate; that fails the bands, never the process.
  const auto decodeBand = [&](int band) noexcept {
    try {
      decodeOneBand(band);
    } catch (const std::exception&) {
      failed = true;
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(bands - 1));
  int started = 1;
  try {
    for (; started < bands; ++started) workers.emplace_back(decodeBand, started);
  } catch (const std::system_error&) {
    // No thread to be had: this one decodes the bands that found none.
  }
  decodeBand(0);
  for (int band = started; band < bands; ++band) decodeBand(band);
  for (auto& worker : workers) worker.join();
  return !failed;
}

}  // namespace kelmora::imageio
