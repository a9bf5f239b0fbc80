/*
 * Sorts a source file into image, video or plain file, by its content type when there is one and
 * otherwise by the extension in its name. Either way a source that matches nothing ends as a file,
 * and neither itemKind overload returns livePhoto. componentKind then maps an item kind to the
 * kind of a component. Nothing is remembered between calls.
 */
#include "Shared/SendWire/IPhonePeerSourceFileClassification.hpp"

#include <algorithm>
#include <string>

namespace kelmora::IPhonePeerSourceFileClassification {
namespace {

constexpr std::string_view photoLibraryImageTypes[] = {
    "public.jpeg", "public.png",        "public.heic",          "com.compuserve.gif",
    "public.tiff", "com.microsoft.bmp", "org.webmproject.webp", "public.camera-raw-image"};
constexpr std::string_view imageExtensions[] = {"jpg", "jpeg", "png",  "heic", "heif", "gif",
                                                "tif", "tiff", "webp", "bmp",  "dng",  "raw"};
constexpr std::string_view movieExtensions[] = {"mov", "mp4", "m4v"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The text after the last dot of the last path component; empty without a dot.
std::string_view pathExtension(std::string_view filename) {
  const auto slash = filename.rfind('/');
  // Dropping the folders first keeps their dots out of the search: "a.b/photo" gives an empty
  // extension, not "b/photo".
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  const auto dot = filename.rfind('.');
  // "archive.tar.gz" gives "gz", ".jpg" gives "jpg", and "photo." gives an empty extension.
  return dot == std::string_view::npos ? std::string_view{} : filename.substr(dot + 1);
}

}  // namespace

PreparedMediaItemKind itemKind(const std::optional<UniformType>& contentType, std::string_view filename) {
  // A content type that is present but unsupported still wins over the name: a PDF type with the
  // name "scan.jpg" gives file.
  if (!contentType) return itemKind(pathExtension(filename));
  if (isSupportedPhotoLibraryImage(*contentType)) return PreparedMediaItemKind::image;
  if (isSupportedPhotoLibraryMovie(*contentType)) return PreparedMediaItemKind::video;
  return PreparedMediaItemKind::file;
}

PreparedMediaItemKind itemKind(std::string_view filenameExtension) {
  std::string lower(filenameExtension);
  // Only ASCII letters are folded, whatever the locale, so "HEIC" finds "heic". Entries in the
  // extension lists must be lower case or they can never match.
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (listed(imageExtensions, lower)) return PreparedMediaItemKind::image;
  if (listed(movieExtensions, lower)) return PreparedMediaItemKind::video;
  return PreparedMediaItemKind::file;
}

bool isSupportedPhotoLibraryImage(const UniformType& type) {
  // This test has to precede the loop, so that a type conforming to both a refused and an accepted
  // type is refused.
  if (type.conforms("public.svg-image") || type.conforms("com.adobe.pdf")) return false;
  for (auto accepted : photoLibraryImageTypes)
    if (type.conforms(accepted)) return true;
  // public.heif is missing from the conformance list, so it counts only by exact identifier;
  // merely conforming to it is not enough.
  return type.identifier == "public.heif" || type.identifier == "public.heic";
}

bool isSupportedPhotoLibraryMovie(const UniformType& type) {
  if (type.conforms("public.mpeg-4") || type.conforms("com.apple.quicktime-movie")) return true;
  return type.identifier == "com.apple.m4v-video" || type.identifier == "public.mpeg-4";
}

PreparedMediaComponentKind componentKind(PreparedMediaItemKind kind) {
  // With no default label, a compiler can warn here when a new item kind is added. A live photo
  // counts as an image.
  switch (kind) {
    case PreparedMediaItemKind::image:
    case PreparedMediaItemKind::livePhoto:
      return PreparedMediaComponentKind::image;
    case PreparedMediaItemKind::video:
      return PreparedMediaComponentKind::video;
    case PreparedMediaItemKind::file:
      break;
  }
  return PreparedMediaComponentKind::file;
}

}  // namespace kelmora::IPhonePeerSourceFileClassification
