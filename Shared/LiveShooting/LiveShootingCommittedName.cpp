/*
 * Folds a photo key and an original file name into a name made of letters, marks, digits, "-" and
 * one "." before the extension. Both parts are filtered scalar by scalar with the same character
 * test, then cut to their byte limits.
 */
#include "Shared/LiveShooting/LiveShootingCommittedName.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::LiveShootingCommittedName {

namespace {

bool isAlphanumeric(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Calls `visit` with each scalar and its bytes; a broken UTF-8 sequence comes as one negative scalar.
template <class Visit>
void forEachScalar(std::string_view text, Visit&& visit) {
  std::int32_t index = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (index < length) {
    const std::int32_t start = index;
    UChar32 c = 0;
    // Moves index past the scalar it reads, so start and index enclose exactly that scalar's
    // bytes.
    U8_NEXT(text.data(), index, length, c);
    visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
  }
}

}  // namespace

std::string committedExtension(std::string_view originalFilename) {
  const std::string lowered = lowercased(ShootingMediaRules::pathExtension(originalFilename));
  std::string extension;
  forEachScalar(lowered, [&](UChar32 c, std::string_view bytes) {
    // Broken UTF-8 arrives as a negative value and must be ruled out before the category lookup.
    if (c >= 0 && isAlphanumeric(c)) extension += bytes;
  });
  // Cut after filtering, so dropped characters do not use up the limit.
  return std::string(prefixUtf8Bytes(extension, maxExtensionBytes));
}

std::string committedFilename(std::string_view photoID, std::string_view originalFilename,
                              ShootingResourceRole role) {
  std::string stem;
  forEachScalar(photoID, [&](UChar32 c, std::string_view bytes) {
    if (c == '-' || (c >= 0 && isAlphanumeric(c))) {
      stem += bytes;
    } else {
      stem += '-';
    }
  });
  stem = std::string(prefixUtf8Bytes(stem, LiveShootingPhotoIdentity::maxPhotoIDBytes));
  // Added after the cut, so a long key cannot lose the suffix that tells the video from its photo.
  // Key "AB/12" with "clip.MOV" gives "AB-12-paired.mov".
  if (role == ShootingResourceRole::pairedVideo) stem += "-paired";
  const std::string extension = committedExtension(originalFilename);
  if (!extension.empty()) stem += "." + extension;
  return stem;
}

}  // namespace kelmora::LiveShootingCommittedName
