/*
 * Builds small raw camera files, DNG or NEF, as TIFF structures in memory. One function turns the
 * options into directories of tags with their pixel data, and a writer class lays these out and
 * fills in the offsets. The public functions differ in the options they preset and in whether the
 * DNG tags are added. Sizes in the tags and the amount of data stored are set separately, so a
 * file can hold fewer rows than it declares.
 */
#include "tests/Support/ImageIO/DngFixture.hpp"

#include <algorithm>

namespace kelmora::testing {
namespace {

// Serialises directories into a little-endian TIFF file. Callers make tags through the static
// helpers and hand over whole directories; offsets are worked out while writing.
class TiffWriter {
 public:
  struct Tag {
    std::uint16_t id, type;
    // Number of values, not of bytes: three SHORTs have count 3 and 6 bytes in value.
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // little-endian bytes
  };
  static Tag shortTag(std::uint16_t id, std::vector<std::uint16_t> values) {
    Tag tag{id, 3, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values) {
      tag.value.push_back(static_cast<std::uint8_t>(v));
      tag.value.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return tag;
  }
  static Tag longTag(std::uint16_t id, std::uint32_t value) {
    Tag tag{id, 4, 1, {}};
    for (int i = 0; i < 4; ++i) tag.value.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return tag;
  }
  static Tag byteTag(std::uint16_t id, std::vector<std::uint8_t> values) {
    // Braced initialisers are evaluated from left to right, so the size is read before the vector
    // is moved from.
    return Tag{id, 1, static_cast<std::uint32_t>(values.size()), std::move(values)};
  }
  static Tag asciiTag(std::uint16_t id, const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // TIFF text ends in a zero byte that is included in the count.
    bytes.push_back(0);
    return Tag{id, 2, static_cast<std::uint32_t>(bytes.size()), bytes};
  }

  // A directory with data needs a 273 tag with any value in its list; the writer replaces that
  // value but does not add the tag.
  struct Directory {
    std::vector<Tag> tags;           // tag 273 (strip offset) is filled in here, tag 330 added
    std::vector<std::uint8_t> data;  // the strip
    std::vector<Directory> subDirectories;
  };

  // The chain of directories from offset 8, each followed by its out-of-line values, its strip and its
  // sub-directories; offsets are filled in as their targets are written.
  static std::vector<std::uint8_t> build(std::vector<Directory> chain) {
    std::vector<std::uint8_t> out;
    // The mark II for little-endian, the number 42 (the code of '*') in two bytes, and four zero
    // bytes that will take the offset of the first directory.
    for (const char c : {'I', 'I', '*', '\0', '\0', '\0', '\0', '\0'})
      out.push_back(static_cast<std::uint8_t>(c));
    // Position of the link to patch next: at first the one in the header, then the one at the end
    // of the directory just written. The last link keeps its 0, which ends the chain.
    std::size_t link = 4;
    for (auto& directory : chain) {
      put32At(out, link, out.size());
      link = write(out, std::move(directory));
    }
    return out;
  }

 private:
  static void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  static void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
  }
  // Overwrites four bytes that must already exist, in contrast to put32, which appends.
  static void put32At(std::vector<std::uint8_t>& v, std::size_t at, std::size_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
  }

  // Appends one directory and what hangs from it; returns where its next-directory offset lies.
  static std::size_t write(std::vector<std::uint8_t>& out, Directory directory) {
    auto& tags = directory.tags;
    const auto subCount = static_cast<std::uint32_t>(directory.subDirectories.size());
    // Reserves zeros for the sub-directory offsets, which are not known until those directories
    // are written. It has to happen before the sort and the size calculation, since both must see
    // this tag.
    if (subCount > 0) tags.push_back(Tag{330, 4, subCount, std::vector<std::uint8_t>(4 * subCount, 0)});
    // TIFF requires the entries of a directory in ascending order of tag id.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
    const std::size_t base = out.size();
    // First byte behind the directory: 2 for the entry count, 12 per entry and 4 for the next
    // link. At base 8 with 10 tags that is 134.
    std::size_t extra = base + 2 + tags.size() * 12 + 4;
    std::size_t valuesSize = 0;
    // Values of up to 4 bytes lie inside their entry. Longer ones go behind the directory, padded
    // to an even length, so 5 bytes take 6. The loop below must pad in the same way, or dataOffset
    // would miss the strip.
    for (const Tag& t : tags) valuesSize += t.value.size() > 4 ? (t.value.size() + 1) / 2 * 2 : 0;
    const auto dataOffset = static_cast<std::uint32_t>(extra + valuesSize);
    std::vector<std::uint8_t> ifd, values;
    std::size_t subOffsets = 0;
    put16(ifd, static_cast<std::uint32_t>(tags.size()));
    for (Tag t : tags) {
      if (t.id == 273) t = longTag(273, dataOffset);
      put16(ifd, t.id);
      put16(ifd, t.type);
      put32(ifd, t.count);
      if (t.value.size() <= 4) {
        // A single sub-directory offset fits into the entry itself, so the place to patch is
        // there; two or more lie among the values behind the directory.
        if (t.id == 330) subOffsets = base + ifd.size();
        std::vector<std::uint8_t> inline4 = t.value;
        inline4.resize(4, 0);
        ifd.insert(ifd.end(), inline4.begin(), inline4.end());
      } else {
        if (t.id == 330) subOffsets = extra;
        put32(ifd, static_cast<std::uint32_t>(extra));
        values.insert(values.end(), t.value.begin(), t.value.end());
        if (t.value.size() % 2) values.push_back(0);
        extra += (t.value.size() + 1) / 2 * 2;
      }
    }
    const std::size_t next = base + ifd.size();
    put32(ifd, 0);
    out.insert(out.end(), ifd.begin(), ifd.end());
    out.insert(out.end(), values.begin(), values.end());
    out.insert(out.end(), directory.data.begin(), directory.data.end());
    // Keeps whatever is written next at an even offset, as TIFF expects.
    if (directory.data.size() % 2) out.push_back(0);
    for (std::uint32_t i = 0; i < subCount; ++i) {
      // The current end of the output is where the sub-directory is about to start, so its offset
      // is stored just before it is written.
      put32At(out, subOffsets + 4 * i, out.size());
      // The returned link position is not needed: sub-directories are reached through tag 330 and
      // their own next link stays 0.
      write(out, std::move(directory.subDirectories[i]));
    }
    return next;
  }
};

using T = TiffWriter;

// Assembles the camera tags, the raw directory and, depending on the layout, a preview directory.
// The camera tags go into the first directory of the file in each layout.
std::vector<std::uint8_t> rawFile(const RawFileOptions& options, bool asDNG) {
  const std::uint32_t width = options.width, height = options.height;
  // Follows storedRows while the height tag follows height: with 10 rows stored out of 100, the
  // strip is short of what the dimensions promise.
  const std::size_t bytes = std::size_t{width} * options.storedRows * 2;
  std::vector<std::uint8_t> pixels(bytes);
  // Sets just the high byte of each little-endian 16-bit sample: sample 1 (i = 2) is 0x0200, or
  // 512, and the ramp restarts at sample 100.
  for (std::size_t i = 0; i < pixels.size(); i += 2) pixels[i + 1] = static_cast<std::uint8_t>(i % 200);
  std::vector<T::Tag> camera{T::asciiTag(271, options.make), T::asciiTag(272, options.model),
                             T::shortTag(274, {static_cast<std::uint16_t>(options.orientation)})};
  // The DNG version and unique camera model tags mark the file as DNG; a NEF goes without them.
  if (asDNG) {
    camera.push_back(T::byteTag(50706, {1, 4, 0, 0}));
    camera.push_back(T::asciiTag(50708, "Kelmora Test Body"));
  }
  if (!options.xmpPacket.empty())
    camera.push_back(
        T::byteTag(700, std::vector<std::uint8_t>(options.xmpPacket.begin(), options.xmpPacket.end())));
  // One uncompressed 16-bit strip behind a 2 by 2 colour filter pattern of red, green, green,
  // blue. The strip offset is a placeholder for the writer.
  std::vector<T::Tag> raw{T::longTag(254, 0),
                          T::longTag(256, width),
                          T::longTag(257, height),
                          T::shortTag(258, {16}),
                          T::shortTag(259, {1}),
                          T::shortTag(262, {32803}),
                          T::longTag(273, 0),
                          T::shortTag(277, {1}),
                          T::longTag(278, height),
                          T::longTag(279, static_cast<std::uint32_t>(bytes)),
                          T::shortTag(284, {1}),
                          T::shortTag(33421, {2, 2}),
                          T::byteTag(33422, {0, 1, 1, 2})};
  auto layout = options.layout;
  // The plain layout has no directory for a preview, so supplying one switches to the layout that
  // does.
  if (layout == RawLayout::plain && !options.previewJpeg.empty()) layout = RawLayout::previewFirst;
  if (layout == RawLayout::plain) {
    raw.insert(raw.end(), camera.begin(), camera.end());
    return T::build({{raw, pixels, {}}});
  }
  // The first directory is the preview as cameras write it (a baseline JPEG strip of the sensor's
  // orientation), or, without one, a small RGB thumbnail.
  T::Directory first;
  if (!options.previewJpeg.empty()) {
    first.tags = {T::longTag(254, 1),
                  T::longTag(256, options.previewWidth > 0 ? options.previewWidth : width),
                  T::longTag(257, options.previewHeight > 0 ? options.previewHeight : height),
                  T::shortTag(258, {8, 8, 8}),
                  T::shortTag(259, {7}),
                  T::shortTag(262, {6}),
                  T::longTag(273, 0),
                  T::shortTag(277, {3}),
                  T::longTag(278, height),
                  T::longTag(279, static_cast<std::uint32_t>(options.previewJpeg.size()))};
    first.data = options.previewJpeg;
  } else {
    // A uniform grey picture of 8 by 6 RGB pixels, 144 bytes, which matches the dimensions in its
    // tags.
    first.data = std::vector<std::uint8_t>(8 * 6 * 3, 128);
    first.tags = {T::longTag(254, 1),    T::longTag(256, 8),
                  T::longTag(257, 6),    T::shortTag(258, {8, 8, 8}),
                  T::shortTag(259, {1}), T::shortTag(262, {2}),
                  T::longTag(273, 0),    T::shortTag(277, {3}),
                  T::longTag(278, 6),    T::longTag(279, static_cast<std::uint32_t>(first.data.size()))};
  }
  first.tags.insert(first.tags.end(), camera.begin(), camera.end());
  // Here the raw image is the second directory of the chain; otherwise it hangs below the first
  // one as a sub-directory.
  if (layout == RawLayout::previewFirst) return T::build({first, {raw, pixels, {}}});
  first.subDirectories.push_back({raw, pixels, {}});
  return T::build({first});
}

}  // namespace

std::vector<std::uint8_t> dng(const RawFileOptions& options) {
  return rawFile(options, true);
}

std::vector<std::uint8_t> dng(std::uint32_t width, std::uint32_t height, int orientation,
                              std::uint32_t storedRows, const std::string& make, const std::string& model,
                              const std::vector<std::uint8_t>& previewJpeg, std::uint32_t previewWidth,
                              std::uint32_t previewHeight) {
  // layout and xmpPacket are not set from the arguments, so they keep the defaults of
  // RawFileOptions.
  RawFileOptions options;
  options.width = width;
  options.height = height;
  options.orientation = orientation;
  options.storedRows = storedRows;
  options.make = make;
  options.model = model;
  options.previewJpeg = previewJpeg;
  options.previewWidth = previewWidth;
  options.previewHeight = previewHeight;
  return rawFile(options, true);
}

// Takes the options by value because make, model and layout are overwritten; the caller's object
// stays as it was, and its other settings still apply.
std::vector<std::uint8_t> nef(RawFileOptions options) {
  options.make = "NIKON CORPORATION";
  options.model = "NIKON D3";
  options.layout = RawLayout::rawInSubIFD;
  return rawFile(options, false);
}

}  // namespace kelmora::testing
