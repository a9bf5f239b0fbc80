#pragma once

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// File names built from a photo's attribute values ("Anna_Portrait.jpg"): how a value name becomes a
// safe name component, which values make the stem and in which order, the fallback stem, the length
// limit and unique numbering. Lengths count characters (extended grapheme clusters); on top of that a
// stem is capped by UTF-8 bytes so that a whole name stays within NAME_MAX (255 bytes on Linux).
// Pure functions, callable from any thread.
namespace ShootingAttributeFilename {

inline constexpr std::size_t defaultMaxStemLength = 180;
inline constexpr std::string_view separator = "_";
// The longest name a file system takes (NAME_MAX), and the stem cap that leaves room for a number
// and an extension ("-12345.jpeg" and much more) behind a stem.
inline constexpr std::size_t maxFilenameBytes = 255;
inline constexpr std::size_t maxStemBytes = 200;

// The text made safe as one name component: trimmed, control characters dropped, blanks and the
// characters " % * / : < > ? \ | made "_", runs of "_" collapsed, "." and "_" trimmed from the ends,
// and the device names CON, PRN, AUX, NUL, COM1, LPT1 (any case) prefixed with "_". May be empty.
std::string sanitizeStemComponent(std::string_view text);

// One sanitised value name per assigned attribute, by `sortOrder` then attribute UUID text. Values the
// catalog lacks and names that sanitise to nothing give no part.
std::vector<std::string> attributeStemParts(const std::vector<LiveShootingAttribute>& attributes,
                                            const std::optional<LiveShootingPhotoAttributeMap>& map);

// Up to 8 upper-cased letters, marks and digits of the photo ID; 8 random hex digits when it has none.
std::string shortPhotoToken(std::string_view photoID);

// Cuts to `maxLength` characters when the limit is above 8 (a limit of 8 or less never cuts by
// characters) and to `maxStemBytes` bytes, on a character boundary; "." and "_" are trimmed from the
// ends of a cut.
std::string truncateStem(std::string_view text, std::size_t maxLength);

// The parts joined by "_", or "Foto_" and the photo's token; then `truncateStem`.
std::string stem(const std::vector<LiveShootingAttribute>& attributes,
                 const std::optional<LiveShootingPhotoAttributeMap>& map, std::string_view photoID,
                 std::size_t maxLength);

// "stem.ext" (extension trimmed of dots, lower-cased), numbered "stem-2.ext", "stem-3.ext"… until no
// name in `existing` matches regardless of letter case. An empty sanitised stem becomes "Foto". The
// stem is shortened (on a character boundary) where the name would pass `maxFilenameBytes`.
std::string filename(std::string_view stem, std::string_view pathExtension,
                     const std::set<std::string>& existing);
std::string filename(const std::vector<LiveShootingAttribute>& attributes,
                     const std::optional<LiveShootingPhotoAttributeMap>& map, std::string_view photoID,
                     std::string_view pathExtension, const std::set<std::string>& existing,
                     std::size_t maxStemLength);

// The primary name without its last extension, then "." and the side file's extension (trimmed of
// dots, lower-cased) unless that is empty: ("IMG_0001.HEIC", "XMP") gives "IMG_0001.xmp".
std::string sidecarFilename(std::string_view primaryFilename, std::string_view extension);

}  // namespace ShootingAttributeFilename

}  // namespace kelmora
