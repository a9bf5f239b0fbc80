/*
 * Reads the TIFF directories of a DNG file with positioned reads and gathers one image record for
 * each directory that has a readable width. readDngHeader() opens the file and settles the byte
 * order before DngWalk starts, because every number after that depends on it. DngWalk follows the
 * directories, turning each entry into doubles with entryValues() and then into clamped fields
 * with asInteger(). The remaining functions work on the result: they choose the raw image or a
 * preview, and check the crop and the colour filter pattern.
 */
#include "Platform/ImageIO/DngHeader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

namespace kelmora {
namespace {
namespace dngheader {

// Bounds on a header from an untrusted file.
constexpr int dngMaxDirectories = 64;
// With 12 bytes per entry and the 4-byte link, this holds one directory table to 24580 bytes.
constexpr std::uint16_t dngMaxEntries = 2048;
// A longer entry is cut to this many values, not refused, so one entry also yields at most 64
// sub-directories.
constexpr std::uint32_t dngMaxValues = 64;  // of the tags read here (CFA patterns hold at most 36)

enum : std::uint16_t {
  tagNewSubFileType = 254,
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagOrientation = 274,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagStripByteCounts = 279,
  tagTileWidth = 322,
  tagSubIFDs = 330,
  tagCfaRepeatPatternDim = 33421,
  tagCfaPattern = 33422,
  tagDngVersion = 50706,
  tagCfaPlaneColor = 50710,
  tagDefaultCropOrigin = 50719,
  tagDefaultCropSize = 50720,
  tagActiveArea = 50829,
};

// Owns the descriptor and closes it when destroyed; copying is disabled because two owners would
// close it twice. The size is the one measured at opening, and reads are checked against it.
class DngFile {
 public:
  explicit DngFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~DngFile() { ::close(fd_); }
  DngFile(const DngFile&) = delete;
  DngFile& operator=(const DngFile&) = delete;

  bool read(std::uint64_t offset, void* out, std::size_t count) const {
    // The first test keeps `size_ - offset` from wrapping, and `offset + count` is never formed,
    // so a huge offset cannot slip past.
    if (offset > size_ || count > size_ - offset) return false;
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (count > 0) {
      // pread may deliver fewer bytes than asked, so the loop advances by what came. A signal only
      // repeats the call; zero bytes before the end means the file became shorter, and the read
      // fails.
      const ssize_t n = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      offset += static_cast<std::uint64_t>(n);
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }
  std::uint64_t size() const { return size_; }
  // Has to be set from the file's first two bytes before u16() or u32() is used on its data.
  bool bigEndian = false;

  std::uint32_t u16(const std::uint8_t* p) const {
    return bigEndian ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
  }
  std::uint32_t u32(const std::uint8_t* p) const {
    // Built from two halves: 00 00 01 02 is 258 in big-endian order, and so is 02 01 00 00 in
    // little-endian order.
    return bigEndian ? (u16(p) << 16 | u16(p + 2)) : (u16(p + 2) << 16 | u16(p));
  }

 private:
  int fd_;
  std::uint64_t size_;
};

std::size_t typeSize(std::uint32_t type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
      return 8;
    default:
      // Zero marks an unknown type, which makes entryValues() give none.
      return 0;
  }
}

struct DngEntry {
  std::uint16_t tag = 0;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  // The four bytes as they stand in the file: either the values themselves or the offset to them,
  // decided by entryValues().
  std::uint8_t inlineValue[4] = {};
};

// Up to dngMaxValues values of an entry as numbers; nothing for an unknown type or an offset outside
// the file.
std::optional<std::vector<double>> entryValues(const DngFile& file, const DngEntry& entry) {
  const std::size_t unit = typeSize(entry.type);
  if (unit == 0) return std::nullopt;
  const std::uint32_t count = std::min(entry.count, dngMaxValues);
  const std::size_t bytes = unit * count;
  std::vector<std::uint8_t> raw(bytes);
  // The declared count decides where the values lie, not the capped one. Two SHORTs take 4 bytes
  // and sit in the entry; three take 6, so the field is an offset. The 64-bit product cannot
  // overflow for a 32-bit count.
  if (unit * std::uint64_t{entry.count} <= 4) {
    std::copy_n(entry.inlineValue, bytes, raw.begin());
  } else if (!file.read(file.u32(entry.inlineValue), raw.data(), bytes)) {
    return std::nullopt;
  }
  std::vector<double> values;
  values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = raw.data() + i * unit;
    switch (entry.type) {
      case 1:
      case 2:
      case 7:
        values.push_back(p[0]);
        break;
      case 6:
        // The cast to a signed type of the same width restores the sign: the byte 0xFF is -1, not
        // 255.
        values.push_back(static_cast<std::int8_t>(p[0]));
        break;
      case 3:
        values.push_back(file.u16(p));
        break;
      case 8:
        values.push_back(static_cast<std::int16_t>(file.u16(p)));
        break;
      case 4:
      case 13:
        values.push_back(file.u32(p));
        break;
      case 9:
        values.push_back(static_cast<std::int32_t>(file.u32(p)));
        break;
      case 5: {
        const std::uint32_t d = file.u32(p + 4);
        // A zero denominator gives 0 instead of an infinity or NaN; otherwise 3 over 2 gives 1.5.
        values.push_back(d == 0 ? 0.0 : double(file.u32(p)) / d);
        break;
      }
      case 10: {
        const auto d = static_cast<std::int32_t>(file.u32(p + 4));
        values.push_back(d == 0 ? 0.0 : double(static_cast<std::int32_t>(file.u32(p))) / d);
        break;
      }
      case 11: {
        const std::uint32_t bits = file.u32(p);
        float f = 0;
        static_assert(sizeof f == sizeof bits);
        // u32() has already put the bits in the host's order, so copying the bytes reinterprets
        // them as a float without converting the number.
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&bits), 4, reinterpret_cast<std::uint8_t*>(&f));
        values.push_back(f);
        break;
      }
      case 12: {
        // The half with the high bits comes first in a big-endian file and second in a
        // little-endian one.
        const std::uint64_t bits = (std::uint64_t{file.u32(file.bigEndian ? p : p + 4)} << 32) |
                                   file.u32(file.bigEndian ? p + 4 : p);
        double d = 0;
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&bits), 8, reinterpret_cast<std::uint8_t*>(&d));
        values.push_back(d);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return values;
}

// A value of the file as an integer field. Any type may hold any tag here (a signed, rational or floating
// one included), and a number outside the field's range, or no number at all, must not reach a
// conversion: it would be undefined. Such a value is the nearest the field can hold, and NaN is 0.
template <typename T>
T asInteger(double value) {
  if (std::isnan(value)) return 0;
  // One past the largest value is a power of two, so it is exact as a double, as the lowest is.
  constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
  // For int this is 2147483648. For a 64-bit field the maximum already rounds up to 2^64 and
  // adding 1 changes nothing, so the bound still holds. With T of 16 unsigned bits, 70000 becomes
  // 65535 and 65535.5 is cut to 65535.
  constexpr double beyond = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  if (value <= lowest) return std::numeric_limits<T>::min();
  if (value >= beyond) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

template <typename T>
std::vector<T> asIntegers(const std::vector<double>& values) {
  std::vector<T> out;
  for (const double v : values) out.push_back(asInteger<T>(v));
  return out;
}

// The state of one walk over the file, shared by all levels of the recursion. It holds the file by
// reference, so the file must outlive it; `broken` stops the loops at each level once a table
// cannot be read.
struct DngWalk {
  const DngFile& file;
  DngHeader header;
  std::set<std::uint64_t> visited;
  bool hasDngVersion = false;
  bool broken = false;

  void directory(std::uint64_t offset, int depth) {
    while (offset != 0 && !broken) {
      // An offset seen before ends this chain, so directories that point back at each other cannot
      // loop. This limit and the depth limit end quietly: the images found so far stay, and
      // `broken` is not set.
      if (visited.size() >= dngMaxDirectories || !visited.insert(offset).second || depth > 3) return;
      std::uint8_t countBytes[2];
      if (!file.read(offset, countBytes, 2)) {
        broken = true;
        return;
      }
      const std::uint32_t count = file.u16(countBytes);
      if (count == 0 || count > dngMaxEntries) return;
      // The table is read together with the 4-byte link after it: 10 entries take 124 bytes, with
      // the link at 120.
      std::vector<std::uint8_t> table(count * 12 + 4);
      if (!file.read(offset + 2, table.data(), table.size())) {
        broken = true;
        return;
      }
      DngHeader::Image image;
      bool pixels = false;
      std::vector<std::uint64_t> children;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = table.data() + i * 12;
        DngEntry entry;
        entry.tag = static_cast<std::uint16_t>(file.u16(p));
        entry.type = file.u16(p + 2);
        entry.count = file.u32(p + 4);
        std::copy_n(p + 8, 4, entry.inlineValue);
        // Noted before the values are read, so the tag's presence in a top-level directory is
        // enough, whatever its value.
        if (entry.tag == tagDngVersion && depth == 0) hasDngVersion = true;
        const auto values = entryValues(file, entry);
        // An entry whose values cannot be read costs only that field, which keeps its default; the
        // rest of the directory still counts.
        if (!values || values->empty()) continue;
        const double first = values->front();
        switch (entry.tag) {
          case tagNewSubFileType:
            image.newSubFileType = asInteger<std::uint32_t>(first);
            break;
          case tagImageWidth:
            image.width = asInteger<std::uint64_t>(first);
            pixels = true;
            break;
          case tagImageLength:
            image.height = asInteger<std::uint64_t>(first);
            break;
          case tagBitsPerSample:
            image.bitsPerSample = asInteger<int>(first);
            break;
          case tagCompression:
            image.compression = asInteger<int>(first);
            break;
          case tagOrientation:
            // The range is tested on the double, so the cast cannot overflow, and NaN fails both
            // comparisons. A later top-level directory with a valid value replaces an earlier one.
            if (depth == 0 && first >= 1 && first <= 8) header.orientation = static_cast<int>(first);
            break;
          case tagPhotometric:
            image.photometric = asInteger<int>(first);
            break;
          case tagStripOffsets:
            image.stripOffset = asInteger<std::uint64_t>(first);
            // Just the first strip is recorded, here and for the byte count, even if the image has
            // several.
            break;
          case tagSamplesPerPixel:
            image.samplesPerPixel = asInteger<int>(first);
            break;
          case tagStripByteCounts:
            image.stripByteCount = asInteger<std::uint64_t>(first);
            break;
          case tagTileWidth:
            image.tiled = true;
            break;
          case tagSubIFDs:
            // Collected now and walked after the loop, once this directory's own image is stored,
            // so a parent comes before its children in `images`.
            for (const double v : *values) children.push_back(asInteger<std::uint64_t>(v));
            break;
          case tagCfaRepeatPatternDim:
            image.cfaRepeatPatternDim = asIntegers<std::uint16_t>(*values);
            break;
          case tagCfaPattern:
            image.cfaPattern = asIntegers<std::uint8_t>(*values);
            break;
          case tagCfaPlaneColor:
            image.cfaPlaneColor = asIntegers<std::uint8_t>(*values);
            break;
          case tagActiveArea:
            if (values->size() >= 4)
              image.activeArea = {(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
            break;
          case tagDefaultCropOrigin:
            if (values->size() >= 2) image.defaultCropOrigin = {(*values)[0], (*values)[1]};
            break;
          case tagDefaultCropSize:
            if (values->size() >= 2) image.defaultCropSize = {(*values)[0], (*values)[1]};
            break;
          default:
            break;
        }
      }
      // A directory without a readable width contributes no image, though its sub-directories are
      // still walked.
      if (pixels) header.images.push_back(std::move(image));
      for (const std::uint64_t child : children) directory(child, depth + 1);
      offset = file.u32(table.data() + count * 12);
      // Only the first directory's chain is followed; sub-directories list their own images.
      if (depth > 0) return;
    }
  }
};

}  // namespace dngheader
}  // namespace

const DngHeader::Image* DngHeader::raw() const {
  const Image* best = nullptr;
  for (const Image& image : images) {
    // Takes full-size images stored as colour filter data (32803) or linear raw (34892), the two
    // raw photometric values of DNG.
    if (image.newSubFileType != 0 || (image.photometric != 32803 && image.photometric != 34892)) continue;
    // The strict comparison keeps the earlier of two equally large images. The result points into
    // `images` and is valid only while that vector is unchanged.
    if (!best || image.width * image.height > best->width * best->height) best = &image;
  }
  return best;
}

const DngHeader::Image* DngHeader::largestJpegPreview() const {
  const Image* best = nullptr;
  for (const Image& image : images) {
    const bool jpeg = image.compression == 7 || image.compression == 6;
    // A preview is described by one strip's offset and byte count, so a tiled image or one with no
    // byte count is passed over.
    if (image.newSubFileType != 1 || !jpeg || image.tiled || image.stripByteCount == 0) continue;
    if (!best || image.width * image.height > best->width * best->height) best = &image;
  }
  return best;
}

std::expected<DngHeader, ImageIOError> readDngHeader(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ImageIOError::io);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    // No DngFile exists yet on this path, so the descriptor is closed by hand; after the next
    // statement its destructor does that on every return.
    return std::unexpected(ImageIOError::io);
  }
  dngheader::DngFile file(fd, static_cast<std::uint64_t>(info.st_size));
  std::uint8_t head[8];
  // A file too short for the 8-byte TIFF header is reported as another format, not as a read
  // error.
  if (!file.read(0, head, 8)) return std::unexpected(ImageIOError::unsupported);
  if (head[0] == 'I' && head[1] == 'I') {
    file.bigEndian = false;
  } else if (head[0] == 'M' && head[1] == 'M') {
    file.bigEndian = true;
  } else {
    return std::unexpected(ImageIOError::unsupported);
  }
  if (file.u16(head + 2) != 42) return std::unexpected(ImageIOError::unsupported);
  dngheader::DngWalk walk{file, {}, {}, false, false};
  walk.directory(file.u32(head + 4), 0);
  // Tested before `broken`, so a damaged TIFF in which no DNG version was seen is unsupported, and
  // a damaged DNG is unreadable.
  if (!walk.hasDngVersion) return std::unexpected(ImageIOError::unsupported);
  if (walk.broken) return std::unexpected(ImageIOError::unreadable);
  // The header is a member of the local, not a local itself, so without the move its vectors would
  // be copied.
  return std::move(walk.header);
}

std::optional<DngCropRect> dngDefaultCrop(const DngHeader::Image& image, int width, int height) {
  if (!image.defaultCropOrigin && !image.defaultCropSize) return std::nullopt;
  const std::array<double, 2> origin = image.defaultCropOrigin.value_or(std::array<double, 2>{0, 0});
  // A missing size means the rest of the image after the origin: width 4000 with origin 16 leaves
  // 3984.
  const std::array<double, 2> size = image.defaultCropSize.value_or(
      std::array<double, 2>{double(width) - origin[0], double(height) - origin[1]});
  for (const double v : {origin[0], origin[1], size[0], size[1]}) {
    // Turns away NaN and infinities, and the bound of a million keeps the rounded values and the
    // sums below well inside int.
    if (!std::isfinite(v) || v < 0 || v > 1e6) return std::nullopt;
  }
  DngCropRect crop{static_cast<int>(std::lround(origin[0])), static_cast<int>(std::lround(origin[1])),
                   static_cast<int>(std::lround(size[0])), static_cast<int>(std::lround(size[1]))};
  // The crop must lie within the image: origin 8 with width 4000 ends at 4008, so for an image
  // 4000 wide there is none.
  if (crop.width < 2 || crop.height < 2 || crop.x + crop.width > width || crop.y + crop.height > height)
    return std::nullopt;
  // A crop that covers the whole image changes nothing and is reported as none.
  if (crop == DngCropRect{0, 0, width, height}) return std::nullopt;
  return crop;
}

bool isKnownColourFilter(int rows, int columns, const std::vector<std::uint8_t>& pattern) {
  // The size test comes first because the code below indexes the pattern by row and column without
  // further checks.
  if (rows < 1 || columns < 1 || pattern.size() != static_cast<std::size_t>(rows) * columns) return false;
  if (rows == 2 && columns == 2) {
    const auto& p = pattern;
    // The cells run row by row, so 0 and 3 form one diagonal and 1 and 2 the other. Green must
    // fill one diagonal, with red and blue in either order on the other: {0, 1, 1, 2} passes as
    // greenAnti.
    const bool greenMain = p[0] == 1 && p[3] == 1 && ((p[1] == 0 && p[2] == 2) || (p[1] == 2 && p[2] == 0));
    const bool greenAnti = p[1] == 1 && p[2] == 1 && ((p[0] == 0 && p[3] == 2) || (p[0] == 2 && p[3] == 0));
    return greenMain || greenAnti;
  }
  if (rows == 6 && columns == 6) {
    // The X-Trans cell (0 red, 1 green, 2 blue); a sensor may start it at any row and column.
    static constexpr std::uint8_t xtrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                                  {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
    // Tries all 36 starting positions, wrapping at the edges: with dy 3, row 4 of the pattern is
    // compared with row 1 of the cell.
    for (int dy = 0; dy < 6; ++dy) {
      for (int dx = 0; dx < 6; ++dx) {
        bool same = true, transposed = true;
        for (int y = 0; y < 6 && (same || transposed); ++y) {
          for (int x = 0; x < 6; ++x) {
            const std::uint8_t value = pattern[static_cast<std::size_t>(y * 6 + x)];
            same = same && value == xtrans[(y + dy) % 6][(x + dx) % 6];
            // Swapping the indices compares with the cell mirrored along its diagonal, in the same
            // pass. The outer loop stops early once neither form can match.
            transposed = transposed && value == xtrans[(x + dx) % 6][(y + dy) % 6];
          }
        }
        if (same || transposed) return true;
      }
    }
  }
  return false;
}

}  // namespace kelmora
