#include "tests/Support/ImageIO/DngFixture.hpp"

#include <algorithm>

namespace kelmora::testing {
namespace {

class TiffWriter {
 public:
  struct Tag {
    std::uint16_t id, type;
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
    return Tag{id, 1, static_cast<std::uint32_t>(values.size()), std::move(values)};
  }
  static Tag asciiTag(std::uint16_t id, const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Tag{id, 2, static_cast<std::uint32_t>(bytes.size()), bytes};
  }

  struct Directory {
    std::vector<Tag> tags;           // tag 273 (strip offset) is filled in here
    std::vector<std::uint8_t> data;  // the strip
  };

  // The directories one after another from offset 8, each followed by its out-of-line values and its
  // strip, chained through their next-directory offsets.
  static std::vector<std::uint8_t> build(std::vector<Directory> directories) {
    std::vector<std::uint8_t> out;
    for (const char c : {'I', 'I', '*', '\0', '\x08', '\0', '\0', '\0'})
      out.push_back(static_cast<std::uint8_t>(c));
    auto put16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
      v.push_back(static_cast<std::uint8_t>(x));
      v.push_back(static_cast<std::uint8_t>(x >> 8));
    };
    auto put32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
      put16(v, x & 0xFFFF);
      put16(v, x >> 16);
    };
    for (std::size_t d = 0; d < directories.size(); ++d) {
      auto& tags = directories[d].tags;
      std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
      const std::size_t base = out.size();
      std::size_t extra = base + 2 + tags.size() * 12 + 4;
      std::size_t valuesSize = 0;
      for (const Tag& t : tags) valuesSize += t.value.size() > 4 ? (t.value.size() + 1) / 2 * 2 : 0;
      const auto dataOffset = static_cast<std::uint32_t>(extra + valuesSize);
      const std::size_t next = dataOffset + directories[d].data.size() + directories[d].data.size() % 2;
      std::vector<std::uint8_t> ifd, values;
      put16(ifd, static_cast<std::uint32_t>(tags.size()));
      for (Tag t : tags) {
        if (t.id == 273) t = longTag(273, dataOffset);
        put16(ifd, t.id);
        put16(ifd, t.type);
        put32(ifd, t.count);
        if (t.value.size() <= 4) {
          std::vector<std::uint8_t> inline4 = t.value;
          inline4.resize(4, 0);
          ifd.insert(ifd.end(), inline4.begin(), inline4.end());
        } else {
          put32(ifd, static_cast<std::uint32_t>(extra));
          values.insert(values.end(), t.value.begin(), t.value.end());
          if (t.value.size() % 2) values.push_back(0);
          extra += (t.value.size() + 1) / 2 * 2;
        }
      }
      put32(ifd, d + 1 < directories.size() ? static_cast<std::uint32_t>(next) : 0);
      out.insert(out.end(), ifd.begin(), ifd.end());
      out.insert(out.end(), values.begin(), values.end());
      out.insert(out.end(), directories[d].data.begin(), directories[d].data.end());
      if (directories[d].data.size() % 2) out.push_back(0);
    }
    return out;
  }
};

}  // namespace

std::vector<std::uint8_t> dng(std::uint32_t width, std::uint32_t height, int orientation,
                              std::uint32_t storedRows, const std::string& make, const std::string& model,
                              const std::vector<std::uint8_t>& previewJpeg) {
  using T = TiffWriter;
  const std::uint32_t bytes = width * storedRows * 2;
  std::vector<std::uint8_t> pixels(bytes);
  for (std::size_t i = 0; i < pixels.size(); i += 2) pixels[i + 1] = static_cast<std::uint8_t>(i % 200);
  std::vector<T::Tag> camera{T::asciiTag(271, make), T::asciiTag(272, model),
                             T::shortTag(274, {static_cast<std::uint16_t>(orientation)}),
                             T::byteTag(50706, {1, 4, 0, 0}), T::asciiTag(50708, "Kelmora Test Body")};
  std::vector<T::Tag> raw{T::longTag(254, 0),
                          T::longTag(256, width),
                          T::longTag(257, height),
                          T::shortTag(258, {16}),
                          T::shortTag(259, {1}),
                          T::shortTag(262, {32803}),
                          T::longTag(273, 0),
                          T::shortTag(277, {1}),
                          T::longTag(278, height),
                          T::longTag(279, bytes),
                          T::shortTag(284, {1}),
                          T::shortTag(33421, {2, 2}),
                          T::byteTag(33422, {0, 1, 1, 2})};
  if (previewJpeg.empty()) {
    raw.insert(raw.end(), camera.begin(), camera.end());
    return T::build({{raw, pixels}});
  }
  // As cameras write it: the first directory is the preview (a baseline JPEG strip of the sensor's
  // orientation), the RAW follows.
  std::vector<T::Tag> preview{
      T::longTag(254, 1),      T::longTag(256, width),
      T::longTag(257, height), T::shortTag(258, {8, 8, 8}),
      T::shortTag(259, {7}),   T::shortTag(262, {6}),
      T::longTag(273, 0),      T::shortTag(277, {3}),
      T::longTag(278, height), T::longTag(279, static_cast<std::uint32_t>(previewJpeg.size()))};
  preview.insert(preview.end(), camera.begin(), camera.end());
  return T::build({{preview, previewJpeg}, {raw, pixels}});
}

}  // namespace kelmora::testing
