#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The file name of an original in a shooting's "Originals" folder. Pure.
namespace LiveShootingCommittedName {

// Extensions longer than this are cut, so that with a bounded photo key every name fits NAME_MAX.
inline constexpr std::size_t maxExtensionBytes = 16;

// Stem: the photo key with every scalar that is not a Unicode letter, mark or digit, or "-", replaced
// by one "-" (cut to the key bound on a character boundary); "-paired" appended for the paired video.
// Extension: the text after the last "." of `originalFilename`, lower-cased, with every scalar that is
// not a letter, mark or digit dropped; none when empty. The same key, role and extension always give the
// same name; different keys can fold to the same name, so callers claim names rather than assume them.
std::string committedFilename(std::string_view photoID, std::string_view originalFilename,
                              ShootingResourceRole role);

// The extension part of `committedFilename` alone (without the dot; may be empty).
std::string committedExtension(std::string_view originalFilename);

}  // namespace LiveShootingCommittedName

}  // namespace kelmora
