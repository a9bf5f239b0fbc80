/*
 * Builds HEIF files with auxiliary images and reads such files back through libheif. Writing takes
 * two passes: libheif encodes the primary and each grey picture as separate top-level items into
 * memory, then the meta box of those bytes is rewritten so that the grey items hang from the
 * primary. The item ids collected while encoding connect the two passes. The box helpers throw on
 * malformed input, and the writer turns that into a test failure. The inspecting function shares
 * none of the box code, so it judges a file independently of how it was made.
 */
#include "tests/Support/ImageIO/DepthHeifFixture.hpp"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmora::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be(const Bytes& b, std::size_t at, int n) {
  // Checked before the first byte is read, so a cut-off box raises an exception instead of reading
  // past the vector.
  if (at + static_cast<std::size_t>(n) > b.size()) throw std::runtime_error("box runs past its end");
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
// Appends the low n bytes of v, highest first: put(out, 0x0112, 2) adds 01 12.
void put(Bytes& out, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}
void putType(Bytes& out, const char* type) {
  out.insert(out.end(), type, type + 4);
}

Bytes box(const char* type, const Bytes& payload) {
  Bytes out;
  // A box's size field counts its own 8 header bytes, so a payload of 4 bytes gives size 12.
  put(out, payload.size() + 8, 4);
  putType(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

struct Box {
  std::string type;
  std::size_t start = 0;    // of the header
  std::size_t payload = 0;  // first byte after the header
  std::size_t end = 0;
};

// Lists the boxes lying side by side in [from, to) without descending into them. The positions
// returned are absolute in b, so they can be used directly as the range for the next level down.
std::vector<Box> children(const Bytes& b, std::size_t from, std::size_t to) {
  std::vector<Box> boxes;
  for (std::size_t at = from; at + 8 <= to;) {
    const std::size_t size = be(b, at, 4);
    // Sizes 0 and 1 have special meanings in this format (up to the end, 64-bit size) and are
    // refused here. The lower limit also guarantees that the loop advances.
    if (size < 8 || at + size > to) throw std::runtime_error("bad box size");
    boxes.push_back({std::string(reinterpret_cast<const char*>(&b[at + 4]), 4), at, at + 8, at + size});
    at += size;
  }
  return boxes;
}

// Returns the first match as a reference into the given vector, which must therefore outlive the
// result; a missing box is an error, not an empty result.
const Box& find(const std::vector<Box>& boxes, const std::string& type) {
  for (const auto& b : boxes) {
    if (b.type == type) return b;
  }
  throw std::runtime_error("missing box " + type);
}

// The meta box again, the grey items now auxiliary images of the primary; every absolute offset into
// the file behind the meta box moves by the meta box's growth.
Bytes rewrite(const Bytes& file, std::uint32_t primary, const std::map<std::uint32_t, std::string>& auxTypes,
              const std::map<std::uint32_t, bool>& cut) {
  const auto top = children(file, 0, file.size());
  const Box& meta = find(top, "meta");
  // The meta box starts with 4 bytes of version and flags, which have to be skipped to reach its
  // child boxes.
  const auto parts = children(file, meta.payload + 4, meta.end);

  // Properties: the existing ones, then one auxC per auxiliary item.
  const Box& iprp = find(parts, "iprp");
  const auto props = children(file, iprp.payload, iprp.end);
  const Box& ipco = find(props, "ipco");
  const Box& ipma = find(props, "ipma");
  Bytes ipcoPayload(file.begin() + static_cast<long>(ipco.payload),
                    file.begin() + static_cast<long>(ipco.end));
  // ipma refers to a property by its position in ipco, counted from 1, so new properties go at the
  // end and continue this count; the existing associations then stay valid.
  std::size_t propertyCount = children(file, ipco.payload, ipco.end).size();
  std::map<std::uint32_t, std::vector<std::uint16_t>> associations;
  {
    const int version = file[ipma.payload];
    // The lowest flag bit tells whether an association takes two bytes or one; both forms are read
    // into the two-byte form.
    const bool wide = (be(file, ipma.payload, 4) & 1) != 0;
    std::size_t at = ipma.payload + 4;
    const std::uint32_t entries = be(file, at, 4);
    at += 4;
    for (std::uint32_t e = 0; e < entries; ++e) {
      const std::uint32_t item = be(file, at, version < 1 ? 2 : 4);
      at += version < 1 ? 2 : 4;
      const int count = file[at++];
      for (int i = 0; i < count; ++i) {
        std::uint16_t value;
        if (wide) {
          value = static_cast<std::uint16_t>(be(file, at, 2));
          at += 2;
        } else {
          const std::uint8_t v = file[at++];
          // Moves the "essential" mark from bit 7 to bit 15 and keeps the 7-bit index: 0x83
          // becomes 0x8003.
          value = static_cast<std::uint16_t>(((v & 0x80) << 8) | (v & 0x7f));
        }
        associations[item].push_back(value);
      }
    }
  }
  for (const auto& [item, type] : auxTypes) {
    Bytes auxC{0, 0, 0, 0};
    auxC.insert(auxC.end(), type.begin(), type.end());
    // The auxiliary type is a zero-terminated string, so the terminator belongs to the payload.
    auxC.push_back(0);
    const Bytes property = box("auxC", auxC);
    ipcoPayload.insert(ipcoPayload.end(), property.begin(), property.end());
    // The count is raised before use: with 5 properties already there, the first new one is stored
    // as 0x8006, which is index 6 with the essential bit set.
    associations[item].push_back(static_cast<std::uint16_t>(0x8000 | ++propertyCount));
  }
  // Written as version 0 with flag 1, which means two-byte item ids and two-byte associations
  // whatever form was read. The map yields the ids in ascending order, as ipma requires.
  Bytes ipmaPayload{0, 0, 0, 1};
  put(ipmaPayload, associations.size(), 4);
  for (const auto& [item, list] : associations) {
    put(ipmaPayload, item, 2);
    put(ipmaPayload, list.size(), 1);
    for (auto v : list) put(ipmaPayload, v, 2);
  }
  Bytes iprpPayload = box("ipco", ipcoPayload);
  const Bytes ipmaBox = box("ipma", ipmaPayload);
  iprpPayload.insert(iprpPayload.end(), ipmaBox.begin(), ipmaBox.end());

  // References: the existing ones (libheif's 'cdsc' of the metadata), then auxl to the primary.
  Bytes irefPayload{0, 0, 0, 0};
  for (const auto& part : parts) {
    if (part.type == "iref") {
      // Version 1 holds 32-bit item ids, which cannot share a box with the 16-bit references added
      // below.
      if (file[part.payload] != 0) throw std::runtime_error("iref version 1");
      // Skips the old version and flags, since irefPayload already begins with its own.
      irefPayload.insert(irefPayload.end(), file.begin() + static_cast<long>(part.payload + 4),
                         file.begin() + static_cast<long>(part.end));
    }
  }
  for (const auto& entry : auxTypes) {
    Bytes ref;
    // One reference runs from the auxiliary item to a list of targets, here just the primary:
    // source id, number of targets, target id.
    put(ref, entry.first, 2);
    put(ref, 1, 2);
    put(ref, primary, 2);
    const Bytes auxl = box("auxl", ref);
    irefPayload.insert(irefPayload.end(), auxl.begin(), auxl.end());
  }

  // Rebuild the meta box with iloc copied verbatim for now, to learn the growth.
  auto build = [&](const Bytes& iloc) {
    Bytes payload{0, 0, 0, 0};
    for (const auto& part : parts) {
      if (part.type == "iprp") {
        const Bytes b = box("iprp", iprpPayload);
        payload.insert(payload.end(), b.begin(), b.end());
      } else if (part.type == "iref") {
        // Dropped here because the merged iref is written right after iloc; that way a file that
        // had no iref gets one too.
        continue;
      } else if (part.type == "iloc") {
        payload.insert(payload.end(), iloc.begin(), iloc.end());
        const Bytes b = box("iref", irefPayload);
        payload.insert(payload.end(), b.begin(), b.end());
      } else {
        payload.insert(payload.end(), file.begin() + static_cast<long>(part.start),
                       file.begin() + static_cast<long>(part.end));
      }
    }
    return box("meta", payload);
  };
  const Box& iloc = find(parts, "iloc");
  const Bytes ilocOriginal(file.begin() + static_cast<long>(iloc.start),
                           file.begin() + static_cast<long>(iloc.end));
  // Patching iloc changes values but no field widths, so the size measured with the old iloc also
  // holds for the patched one. This breaks the circle in which the offsets depend on the size of
  // the box that contains them.
  const long growth =
      static_cast<long>(build(ilocOriginal).size()) - static_cast<long>(meta.end - meta.start);

  Bytes ilocNew = ilocOriginal;
  {
    // Skips the box header, so base points at the version byte.
    const std::size_t base = 8;  // inside ilocNew
    const int version = ilocNew[base];
    // Each byte packs two field widths: 0x44 means 4-byte offsets and 4-byte lengths.
    const int offsetSize = ilocNew[base + 4] >> 4, lengthSize = ilocNew[base + 4] & 15;
    // The index size exists from version 1 on; in version 0 these four bits are reserved, so they
    // are not read as a width.
    const int baseSize = ilocNew[base + 5] >> 4, indexSize = version >= 1 ? (ilocNew[base + 5] & 15) : 0;
    std::size_t at = base + 6;
    const std::uint32_t items = be(ilocNew, at, version < 2 ? 2 : 4);
    at += version < 2 ? 2 : 4;
    auto shift = [&](std::size_t where, int size) {
      // A width of 0 means that the field is absent from the table.
      if (size == 0) return;
      const std::uint64_t v = be(ilocNew, where, size);
      // With a meta box that ends at 1000 and grows by 300, an offset of 1040 becomes 1340, while
      // one of 500 stays.
      if (v < meta.end) return;  // points before the meta box: unchanged
      Bytes patched;
      put(patched, v + static_cast<std::uint64_t>(growth), size);
      std::memcpy(&ilocNew[where], patched.data(), static_cast<std::size_t>(size));
    };
    for (std::uint32_t i = 0; i < items; ++i) {
      const std::uint32_t item = be(ilocNew, at, version < 2 ? 2 : 4);
      at += version < 2 ? 2 : 4;
      int method = 0;
      if (version >= 1) {
        // Construction method 0 counts offsets from the start of the file. The other methods count
        // from places that the growth does not shift in this way, so their offsets are left alone.
        method = static_cast<int>(be(ilocNew, at, 2) & 15);
        at += 2;
      }
      at += 2;  // data reference index
      const std::size_t baseAt = at;
      at += static_cast<std::size_t>(baseSize);
      const std::uint32_t extents = be(ilocNew, at, 2);
      at += 2;
      // Extent offsets are relative to the item's base offset. Where a base field exists it alone
      // is shifted; adding the growth to both would count it twice.
      if (method == 0) shift(baseAt, baseSize);
      for (std::uint32_t e = 0; e < extents; ++e) {
        at += static_cast<std::size_t>(indexSize);
        if (method == 0 && baseSize == 0) shift(at, offsetSize);
        at += static_cast<std::size_t>(offsetSize);
        if (cut.contains(item) && lengthSize > 0) {
          Bytes four;
          // Shortens the recorded length to 6 bytes and leaves the coded bytes in the file, so no
          // other item's offset has to change. The value is written in the table's own field
          // width.
          put(four, 6, lengthSize);
          std::memcpy(&ilocNew[at], four.data(), static_cast<std::size_t>(lengthSize));
        }
        at += static_cast<std::size_t>(lengthSize);
      }
    }
  }
  const Bytes newMeta = build(ilocNew);
  Bytes out(file.begin(), file.begin() + static_cast<long>(meta.start));
  out.insert(out.end(), newMeta.begin(), newMeta.end());
  // Everything behind the meta box is copied unchanged, only further back by the growth that the
  // offsets now include.
  out.insert(out.end(), file.begin() + static_cast<long>(meta.end), file.end());
  return out;
}

// Owns the libheif context, so it is freed on each way out of a scope, exceptions included.
struct Encoded {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context{heif_context_alloc(),
                                                                      &heif_context_free};
};

// Callback for heif_context_write; userdata is the Bytes vector to fill. It appends, so the data
// may arrive in one piece or in several.
heif_error writeToBytes(heif_context*, const void* data, std::size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Builds a big-endian TIFF block whose single directory starts at byte 8 and holds the Orientation
// tag.
Bytes exifWithOrientation(int orientation) {
  Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8};
  put(tiff, 1, 2);       // one entry
  put(tiff, 0x0112, 2);  // Orientation
  put(tiff, 3, 2);       // SHORT
  put(tiff, 1, 4);
  put(tiff, static_cast<std::uint64_t>(orientation), 2);
  // A SHORT sits at the front of its 4-byte value field, so the padding follows it: orientation 6
  // is stored as 00 06 00 00.
  put(tiff, 0, 2);
  put(tiff, 0, 4);  // no next IFD
  return tiff;
}

}  // namespace

bool writeDepthHeif(const std::filesystem::path& path, const DepthHeifFixtureSpec& spec) {
  try {
    // Declared before the encoder and the image handles, hence destroyed after them; they are
    // released while the context still exists.
    Encoded encoded;
    heif_context* ctx = encoded.context.get();
    heif_encoder* encoderRaw = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoderRaw).code != heif_error_Ok)
      throw std::runtime_error("no HEVC encoder");
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(encoderRaw, &heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);

    // libheif 1.15 does not tell an encoded handle's item id; the new id among the top-level images is it.
    std::vector<heif_item_id> known;
    // Must run once after each encode and before the next one: with two unseen ids it would return
    // the one listed first, which need not be the latest.
    auto newestID = [&] {
      std::vector<heif_item_id> ids(
          static_cast<std::size_t>(heif_context_get_number_of_top_level_images(ctx)));
      heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), static_cast<int>(ids.size()));
      for (auto id : ids) {
        if (std::find(known.begin(), known.end(), id) == known.end()) {
          known.push_back(id);
          return id;
        }
      }
      throw std::runtime_error("no new item");
    };
    auto encode = [&](heif_image* image) {
      heif_image_handle* handle = nullptr;
      const heif_error error = heif_context_encode_image(ctx, image, encoder.get(), nullptr, &handle);
      // Released before the error check, so a failed encode does not leak the image.
      heif_image_release(image);
      if (error.code != heif_error_Ok) throw std::runtime_error(std::string("encode: ") + error.message);
      return std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>(
          handle, &heif_image_handle_release);
    };

    heif_image* primaryImage = nullptr;
    heif_image_create(spec.width, spec.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &primaryImage);
    heif_image_add_plane(primaryImage, heif_channel_interleaved, spec.width, spec.height, 8);
    int stride = 0;
    std::uint8_t* rgb = heif_image_get_plane(primaryImage, heif_channel_interleaved, &stride);
    for (int y = 0; y < spec.height; ++y) {
      // Plane rows may be padded to a stride wider than the picture, while spec.rgb is packed
      // tightly, so rows are copied one at a time. spec.rgb must hold width * height * 3 bytes.
      std::memcpy(rgb + static_cast<std::size_t>(y) * stride,
                  spec.rgb.data() + static_cast<std::size_t>(y) * spec.width * 3,
                  static_cast<std::size_t>(spec.width) * 3);
    }
    auto primary = encode(primaryImage);
    heif_context_set_primary_image(ctx, primary.get());
    const auto primaryID = newestID();
    if (spec.orientation != 1) {
      const Bytes exif = exifWithOrientation(spec.orientation);
      heif_context_add_exif_metadata(ctx, primary.get(), exif.data(), static_cast<int>(exif.size()));
    }

    std::map<std::uint32_t, std::string> auxTypes;
    std::map<std::uint32_t, bool> cut;
    for (const auto& aux : spec.auxiliaries) {
      heif_image* grey = nullptr;
      heif_image_create(aux.width, aux.height, heif_colorspace_monochrome, heif_chroma_monochrome, &grey);
      heif_image_add_plane(grey, heif_channel_Y, aux.width, aux.height, 8);
      std::uint8_t* plane = heif_image_get_plane(grey, heif_channel_Y, &stride);
      for (int y = 0; y < aux.height; ++y) {
        std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                    aux.grey.data() + static_cast<std::size_t>(y) * aux.width,
                    static_cast<std::size_t>(aux.width));
      }
      auto handle = encode(grey);
      const auto id = newestID();
      // Attached before the file is written, so libheif itself stores the item and its reference;
      // the rewrite then carries that reference over.
      if (!aux.xmp.empty())
        heif_context_add_XMP_metadata(ctx, handle.get(), aux.xmp.data(), static_cast<int>(aux.xmp.size()));
      // The id recorded here is what the rewrite uses to find the item again in the written bytes.
      auxTypes[id] = aux.type;
      if (aux.undecodable) cut[id] = true;
    }

    Bytes file;
    heif_writer writer{1, &writeToBytes};
    if (heif_context_write(ctx, &writer, &file).code != heif_error_Ok) throw std::runtime_error("write");
    const Bytes patched = rewrite(file, primaryID, auxTypes, cut);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(patched.data()), static_cast<std::streamsize>(patched.size()));
    return static_cast<bool>(out);
  } catch (const std::exception& e) {
    // ADD_FAILURE marks the test as failed without ending it, so the caller still receives false
    // and can stop by itself.
    ADD_FAILURE() << "depth fixture " << path << ": " << e.what();
    return false;
  }
}

DepthHeifCheck inspectDepthHeif(const std::filesystem::path& path) {
  DepthHeifCheck check;
  std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), &heif_context_free);
  // An early return leaves opened false and the other fields at their defaults.
  if (heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok) return check;
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &primary).code != heif_error_Ok) return check;
  check.opened = true;
  check.primaryWidth = heif_image_handle_get_width(primary);
  check.primaryHeight = heif_image_handle_get_height(primary);
  check.hasDepthChannel = heif_image_handle_has_depth_image(primary) != 0;
  // Alpha and depth images are left out of the count and the list; depth is reported through
  // hasDepthChannel instead.
  const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
  check.auxiliaryCount = heif_image_handle_get_number_of_auxiliary_images(primary, filter);
  // A negative count would turn into a huge size in the cast, hence the lower limit of 0.
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(check.auxiliaryCount, 0)));
  heif_image_handle_get_list_of_auxiliary_image_IDs(primary, filter, ids.data(), check.auxiliaryCount);
  for (auto id : ids) {
    heif_image_handle* aux = nullptr;
    if (heif_image_handle_get_auxiliary_image_handle(primary, id, &aux).code != heif_error_Ok) continue;
    const char* type = nullptr;
    if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
      // Copies the text into a std::string before libheif frees its own buffer in the next step.
      check.auxiliaryTypes.emplace_back(type);
      heif_image_handle_free_auxiliary_types(aux, &type);
    }
    heif_image_handle_release(aux);
  }
  heif_image_handle_release(primary);
  return check;
}

// Draws photo and maps from the same relative square, so the subject lines up even when the map is
// smaller than the photo.
DepthHeifFixtureSpec syntheticPortrait(int width, int height, int mapWidth, int mapHeight,
                                       float subjectDisparity, float groundDisparity) {
  DepthHeifFixtureSpec spec;
  spec.width = width;
  spec.height = height;
  spec.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Half-open limits in fractions of the picture, tested at pixel centres: at width 64, columns 22
  // to 41 belong to the subject (22.5 / 64 = 0.352, 41.5 / 64 = 0.648).
  auto inSquare = [](double u, double v) { return u >= 0.35 && u < 0.65 && v >= 0.3 && v < 0.7; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blocks of 2 by 2 pixels alternate: (0, 0) is light, (2, 0) is dark and (2, 2) is light
      // again.
      const bool check = ((x / 2) + (y / 2)) % 2 == 0;
      std::uint8_t* p = &spec.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool subject = inSquare((x + 0.5) / width, (y + 0.5) / height);
      p[0] = subject ? (check ? 230 : 120) : (check ? 200 : 40);
      p[1] = subject ? (check ? 160 : 60) : (check ? 210 : 60);
      p[2] = subject ? (check ? 90 : 30) : (check ? 220 : 90);
    }
  }
  DepthHeifAuxiliary disparity{depthChannelType, mapWidth, mapHeight, {}, {}, false};
  DepthHeifAuxiliary matte{portraitMatteType, mapWidth, mapHeight, {}, {}, false};
  for (int y = 0; y < mapHeight; ++y) {
    for (int x = 0; x < mapWidth; ++x) {
      const bool subject = inSquare((x + 0.5) / mapWidth, (y + 0.5) / mapHeight);
      const float d = subject ? subjectDisparity : groundDisparity;
      // Clamping keeps the code within one byte: 0.2 is stored as 51, and 1.0 or more as 255.
      disparity.grey.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(d, 0.0f, 1.0f) * 255)));
      matte.grey.push_back(subject ? 255 : 0);
    }
  }
  // States 0 and 1 as the ends of the range, matching the clamp above. The matte gets no packet.
  disparity.xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:d=\"http://ns.kelmora.test/depth/1.0/\" d:NativeFormat=\"fdis\" "
      "d:DepthMin=\"0\" "
      "d:DepthMax=\"1\"/></rdf:RDF></x:xmpmeta>";
  spec.auxiliaries = {disparity, matte};
  return spec;
}

}  // namespace kelmora::testing
