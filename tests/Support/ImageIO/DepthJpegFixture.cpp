/*
 * Builds JPEG files in memory: a patterned RGB primary, optionally followed by grey secondary
 * images that a multi-picture (MPF) index locates. Each picture is encoded first and then receives
 * its metadata as marker segments inserted behind its start marker. The index comes last, because
 * it records the finished sizes of all the pictures. The file writer just stores the resulting
 * bytes.
 */
#include "tests/Support/ImageIO/DepthJpegFixture.hpp"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kelmora::testing {

namespace {

// Compresses tightly packed 8-bit samples, with 1 component for grey and 3 for RGB; samples must
// hold width * height * components bytes.
std::vector<std::uint8_t> encode(int width, int height, int components,
                                 const std::vector<std::uint8_t>& samples) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality comes afterwards
  // because the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                        static_cast<std::size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // buffer and size are final once compression has finished. libjpeg allocated the memory with
  // malloc, so it is copied out and freed here.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// A marker segment inserted right after the stream's SOI.
std::vector<std::uint8_t> withSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker,
                                      const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.push_back(0xFF);
  out.push_back(marker);
  // The length field counts its own two bytes but not the marker: a payload of 10 bytes gives 12.
  // As it has 16 bits, a payload can have at most 65533 bytes.
  put16(out, static_cast<unsigned>(payload.size() + 2));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace

std::vector<std::uint8_t> greyJpeg(int width, int height, const std::vector<std::uint8_t>& grey) {
  return encode(width, height, 1, grey);
}

std::string depthJpegXmp(const std::string& auxiliaryType, const std::string& nativeFormat,
                         const std::string& min, const std::string& max) {
  std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:d=\"http://ns.kelmora.test/depth/1.0/\" d:AuxiliaryImageType=\"" +
      auxiliaryType + "\"";
  if (!nativeFormat.empty()) xmp += " d:NativeFormat=\"" + nativeFormat + "\"";
  // An empty min leaves out both limits, and max is then ignored.
  if (!min.empty()) xmp += " d:DepthMin=\"" + min + "\" d:DepthMax=\"" + max + "\"";
  return xmp + "/></rdf:RDF></x:xmpmeta>";
}

std::vector<std::uint8_t> depthJpegBytes(const DepthJpegFixtureSpec& spec) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(spec.width) * spec.height * 3);
  // A repeatable pattern that needs no input: byte 35 is 245, and byte 36 wraps from 252 to 1.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7) % 251);
  std::vector<std::uint8_t> primary = encode(spec.width, spec.height, 3, rgb);
  if (spec.orientation != 1) {
    // A big-endian TIFF block with one IFD entry: Orientation (0x0112, SHORT).
    std::vector<std::uint8_t> exif = bytesOf(std::string_view("Exif\0\0", 6));
    const std::vector<std::uint8_t> tiff{
        'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
        0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(spec.orientation),
        0,    0,    0, 0,  0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    primary = withSegment(primary, 0xE1, exif);
  }
  std::vector<std::vector<std::uint8_t>> secondaries;
  for (const auto& s : spec.secondaries) {
    auto jpeg = greyJpeg(s.width, s.height, s.grey);
    if (!s.xmp.empty()) {
      // The explicit length 29 keeps the zero that ends the XMP signature; a string_view made from
      // the bare literal would stop before it.
      auto payload = bytesOf(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
      payload.insert(payload.end(), s.xmp.begin(), s.xmp.end());
      jpeg = withSegment(jpeg, 0xE1, payload);
    }
    secondaries.push_back(std::move(jpeg));
  }
  // A file with a single picture gets no index.
  if (secondaries.empty()) return primary;

  // The MPF segment: "MPF\0", then a big-endian TIFF structure with NumberOfImages and the MP entries.
  const std::uint32_t count = static_cast<std::uint32_t>(secondaries.size() + 1);
  // Position of the entries from the TIFF header: 8 bytes of header, 2 of entry count, 24 for two
  // directory entries and 4 for the next-directory link, 38 in all.
  const std::uint32_t ifdEntries = 2, entriesOffset = 8 + 2 + 12 * ifdEntries + 4;
  auto mpfPayload = [&](std::uint32_t primarySize, const std::vector<std::uint32_t>& offsets) {
    std::vector<std::uint8_t> p = bytesOf(std::string_view("MPF\0", 4));
    p.insert(p.end(), {'M', 'M', 0, 42, 0, 0, 0, 8});
    put16(p, ifdEntries);
    put16(p, 0xB001), put16(p, 4), put32(p, 1), put32(p, count);
    put16(p, 0xB002), put16(p, 7), put32(p, 16 * count), put32(p, entriesOffset);
    put32(p, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      put32(p, i == 0 ? 0x20030000u : 0);
      put32(p, i == 0 ? primarySize : static_cast<std::uint32_t>(secondaries[i - 1].size()));
      // By the format's definition the first picture has offset 0; the others count from the TIFF
      // header.
      put32(p, i == 0 ? 0 : offsets[i - 1]);
      put32(p, 0);
    }
    return p;
  };
  // Offsets count from the TIFF header inside the segment, which sits 2 (SOI) + 4 (marker, length)
  // + 4 ("MPF\0") bytes into the file; the segment's size does not depend on the offsets' values.
  const std::size_t segmentSize = mpfPayload(0, std::vector<std::uint32_t>(secondaries.size(), 0)).size() + 4;
  const std::size_t base = 2 + 4 + 4;
  std::vector<std::uint32_t> offsets;
  // With a primary of 1000 bytes and two secondaries, the payload is 4 + 38 + 48 = 90 bytes and
  // the segment 94, so the first secondary starts at 1094 and its stored offset is 1084.
  std::size_t at = primary.size() + segmentSize;
  for (const auto& s : secondaries) {
    offsets.push_back(static_cast<std::uint32_t>(at - base));
    at += s.size();
  }
  // Inserted after any EXIF segment was added, so it lands in front of that segment, directly
  // behind the start marker. The fixed base of 10 relies on this. The primary's recorded size
  // includes this segment.
  std::vector<std::uint8_t> file = withSegment(
      primary, 0xE2, mpfPayload(static_cast<std::uint32_t>(primary.size() + segmentSize), offsets));
  // Appended in the order in which the offsets were computed, with no gaps between the pictures.
  for (const auto& s : secondaries) file.insert(file.end(), s.begin(), s.end());
  return file;
}

bool writeDepthJpeg(const std::filesystem::path& path, const DepthJpegFixtureSpec& spec) {
  const auto bytes = depthJpegBytes(spec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace kelmora::testing
