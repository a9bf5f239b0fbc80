/*
 * Translates MIME types into the phone's type identifiers through fixed tables and collects the
 * parents of a type. fromMime looks up the file's own MIME type, then its ancestors, adds the
 * parents implied by the second table, and takes the first identifier found as the type and the
 * rest as its parents. conforms later answers from that finished list without looking at the
 * tables again.
 */
#include "Shared/SendWire/UniformType.hpp"

#include <algorithm>
#include <utility>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// The mime text must be lower case and without parameters, because lookups compare it exactly with
// the output of bareMime.
struct MimeIdentifier {
  std::string_view mime;
  std::string_view identifier;
};

// Only types whose identifier the phone needs: the photo-library formats and the common documents. An
// unknown type is sent without a hint, which the phone reads as a plain file.
constexpr MimeIdentifier mimeIdentifiers[] = {
    {"image/jpeg", "public.jpeg"},
    {"image/png", "public.png"},
    {"image/heic", "public.heic"},
    {"image/heif", "public.heif"},
    {"image/gif", "com.compuserve.gif"},
    {"image/tiff", "public.tiff"},
    {"image/bmp", "com.microsoft.bmp"},
    {"image/webp", "org.webmproject.webp"},
    {"image/x-dcraw", "public.camera-raw-image"},
    {"image/x-adobe-dng", "com.adobe.raw-image"},
    {"image/x-canon-cr2", "com.canon.cr2-raw-image"},
    {"image/x-canon-cr3", "com.canon.cr3-raw-image"},
    {"image/x-nikon-nef", "com.nikon.raw-image"},
    {"image/x-sony-arw", "com.sony.arw-raw-image"},
    {"image/x-fuji-raf", "com.fuji.raw-image"},
    {"image/x-olympus-orf", "com.olympus.raw-image"},
    {"image/x-panasonic-rw2", "com.panasonic.rw2-raw-image"},
    {"image/svg+xml", "public.svg-image"},
    {"application/pdf", "com.adobe.pdf"},
    {"video/mp4", "public.mpeg-4"},
    {"video/quicktime", "com.apple.quicktime-movie"},
    {"video/x-m4v", "com.apple.m4v-video"},
    {"text/plain", "public.plain-text"},
    {"application/zip", "public.zip-archive"},
};

// Parents that shared-mime-info does not record as ancestors (every camera format is a raw image there
// only through image/x-dcraw, which some formats lack).
constexpr std::pair<std::string_view, std::string_view> impliedParents[] = {
    {"com.adobe.raw-image", "public.camera-raw-image"},
    {"com.canon.cr2-raw-image", "public.camera-raw-image"},
    {"com.canon.cr3-raw-image", "public.camera-raw-image"},
    {"com.nikon.raw-image", "public.camera-raw-image"},
    {"com.sony.arw-raw-image", "public.camera-raw-image"},
    {"com.fuji.raw-image", "public.camera-raw-image"},
    {"com.olympus.raw-image", "public.camera-raw-image"},
    {"com.panasonic.rw2-raw-image", "public.camera-raw-image"},
};

// Reduces " Image/JPEG; q=1" to "image/jpeg". Without a semicolon, find gives npos and substr
// keeps the whole text. Only A to Z are lowered, so the locale has no influence.
std::string bareMime(std::string_view mime) {
  auto bare = trimmingWhitespace(mime.substr(0, mime.find(';')));
  for (auto& c : bare)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return bare;
}

}  // namespace

// Compares exactly, including case, and does not follow parents of parents; those must be in
// conformsTo themselves.
bool UniformType::conforms(std::string_view other) const {
  return identifier == other || std::find(conformsTo.begin(), conformsTo.end(), other) != conformsTo.end();
}

std::optional<std::string> UniformType::identifierForMime(std::string_view mimeType) {
  const auto bare = bareMime(mimeType);
  for (const auto& entry : mimeIdentifiers)
    if (entry.mime == bare) return std::string(entry.identifier);
  return std::nullopt;
}

std::optional<UniformType> UniformType::fromMime(std::string_view mimeType,
                                                 const std::vector<std::string>& mimeAncestors) {
  std::vector<std::string> chain;
  if (auto own = identifierForMime(mimeType)) chain.push_back(std::move(*own));
  // Ancestors come after the file's own identifier. When the own type is unknown, the first known
  // ancestor moves to the front and becomes the type itself.
  for (const auto& ancestor : mimeAncestors)
    if (auto id = identifierForMime(ancestor)) chain.push_back(std::move(*id));
  // Uses an index because appending may reallocate the vector and would invalidate iterators.
  // Appended parents are visited as well; the loop ends because no parent in impliedParents is
  // also a child there.
  for (std::size_t i = 0; i < chain.size(); ++i)
    for (const auto& [child, parent] : impliedParents)
      if (chain[i] == child) chain.emplace_back(parent);
  if (chain.empty()) return std::nullopt;
  UniformType type{chain.front(), {}};
  // Drops repeats. For image/x-canon-cr2 with the ancestor image/x-dcraw the chain holds the raw
  // image identifier twice, once from the ancestor and once implied, and conformsTo keeps it once.
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (!type.conforms(chain[i])) type.conformsTo.push_back(chain[i]);
  return type;
}

}  // namespace kelmora
