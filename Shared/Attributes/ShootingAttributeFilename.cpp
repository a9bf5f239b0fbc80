/*
 * Builds file names for photos out of the display names of their assigned attribute values. The
 * usual path runs from attributeStemParts, which orders and sanitizes the names, through stem,
 * which joins them or falls back on a token from the photo ID, to filename, which adds the
 * extension and counts up until the name is free. Length is limited twice: the stem in characters
 * and bytes, the whole name in bytes. Nothing here reads the disk, so a name is unique only
 * against the set the caller passes in.
 */
#include "Shared/Attributes/ShootingAttributeFilename.hpp"

#include "Shared/Text/UnicodeText.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace kelmora::ShootingAttributeFilename {

namespace {

// The result is a view into `text` and must not outlive it, which is why callers that trim a
// temporary copy the result within the same expression.
std::string_view trimmedOf(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

void appendScalar(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  // ICU sets `error` for a value that is no valid scalar, such as a surrogate, and then nothing is
  // appended.
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Calls `visit` with every scalar of well-formed UTF-8; broken sequences are skipped.
template <class Visitor>
void forEachScalar(std::string_view text, Visitor&& visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0) visit(c);
  }
}

bool isReplacedByUnderscore(UChar32 c) {
  switch (c) {
    case '"':
    case '%':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

bool isSeparatorOrBlank(UChar32 c) {
  const auto mask = U_GET_GC_MASK(c);
  return (mask & U_GC_Z_MASK) != 0 || isWhitespaceOrNewline(static_cast<char32_t>(c));
}

std::string collapseUnderscores(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Comparing single bytes works for UTF-8, because the byte of "_" never occurs inside a
    // multi-byte character.
    if (c == '_' && !out.empty() && out.back() == '_') continue;
    out.push_back(c);
  }
  return out;
}

// The longest prefix of at most `maxBytes` bytes on a character boundary, trimmed of "." and "_".
std::string cutToBytes(std::string_view text, std::size_t maxBytes) {
  // Text that already fits is returned untrimmed. After a cut the result can be empty, when only
  // dots and underscores remain.
  if (text.size() <= maxBytes) return std::string(text);
  return std::string(trimmedOf(prefixUtf8Bytes(text, maxBytes), "._"));
}

std::string normalisedExtension(std::string_view extension) {
  return lowercased(trimmedOf(extension, "."));
}

}  // namespace

std::string sanitizeStemComponent(std::string_view text) {
  const auto trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return {};
  std::string built;
  built.reserve(trimmed.size());
  forEachScalar(trimmed, [&](UChar32 c) {
    const auto type = u_charType(c);
    // This test comes before the blank test, so a tab or line break inside the text vanishes while
    // a space becomes "_": "A B" gives "A_B", but A and B with a tab between them give "AB".
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return;
    if (isReplacedByUnderscore(c) || isSeparatorOrBlank(c)) {
      built.push_back('_');
      return;
    }
    appendScalar(built, c);
  });
  // Collapsing and trimming come last, since replaced characters create new underscores: " Rot /
  // Blau? " becomes "Rot___Blau_", then "Rot_Blau_", then "Rot_Blau".
  auto result = std::string(trimmedOf(collapseUnderscores(std::move(built)), "._"));
  static constexpr std::array<std::string_view, 6> kReserved = {"CON", "PRN", "AUX", "NUL", "COM1", "LPT1"};
  const auto upper = uppercased(result);
  // Windows reserves these device names in any letter case, so "con" becomes "_con". The prefix
  // must follow the trimming, which would strip it again; a second pass over "_con" trims it to
  // "con" and ends at "_con" once more.
  if (std::find(kReserved.begin(), kReserved.end(), upper) != kReserved.end())
    result = std::string("_") + result;
  return result;
}

std::vector<std::string> attributeStemParts(const std::vector<LiveShootingAttribute>& attributes,
                                            const std::optional<LiveShootingPhotoAttributeMap>& map) {
  if (!map) return {};
  // Sorting pointers avoids copying the attributes with their value lists; they stay valid because
  // `attributes` is not changed here.
  std::vector<const LiveShootingAttribute*> ordered;
  for (const auto& attribute : attributes) ordered.push_back(&attribute);
  // UUID order is the order of their upper-case text.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    // Unlike inCatalogOrder, equal sort orders are settled by attribute ID, so the name does not
    // depend on the stored order of tied attributes.
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->attributeID < b->attributeID;
  });
  std::vector<std::string> parts;
  for (const auto* attribute : ordered) {
    const auto valueID = map->valueID(attribute->attributeID);
    if (!valueID) continue;
    const auto* value = attribute->value(*valueID);
    // An assignment to a value the attribute no longer lists adds nothing to the name, just like
    // no assignment.
    if (!value) continue;
    auto part = sanitizeStemComponent(value->displayName);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

std::string shortPhotoToken(std::string_view photoID) {
  std::string kept;
  forEachScalar(photoID, [&](UChar32 c) {
    // Keeps letters, marks and numbers only: "img-0012_a9" becomes "img0012a9", and its first
    // eight characters give "IMG0012A".
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) appendScalar(kept, c);
  });
  if (kept.empty()) {
    // With nothing usable in the ID the token is random, so repeated calls for such a photo give
    // different names.
    auto text = UUID::random().string();
    std::erase(text, '-');
    return text.substr(0, 8);
  }
  return uppercased(prefixGraphemeClusters(kept, 8));
}

std::string truncateStem(std::string_view text, std::size_t maxLength) {
  std::string result(text);
  // A limit of 8 or less is ignored, leaving just the byte limit. Trimming follows the cut because
  // it may end on an underscore: "Rot_Blau_Gelb" at 9 is cut to "Rot_Blau_" and ends as
  // "Rot_Blau".
  if (maxLength > 8 && graphemeClusterCount(text) > maxLength) {
    result = std::string(trimmedOf(prefixGraphemeClusters(text, maxLength), "._"));
  }
  // The character limit alone is not enough, as one character can take many bytes in UTF-8.
  return cutToBytes(result, maxStemBytes);
}

std::string stem(const std::vector<LiveShootingAttribute>& attributes,
                 const std::optional<LiveShootingPhotoAttributeMap>& map, std::string_view photoID,
                 std::size_t maxLength) {
  const auto parts = attributeStemParts(attributes, map);
  std::string joined;
  if (parts.empty()) {
    joined = "Foto_" + shortPhotoToken(photoID);
  } else {
    for (const auto& part : parts) {
      // Parts are never empty, so an empty `joined` marks the first one and no separator leads the
      // stem.
      if (!joined.empty()) joined += separator;
      joined += part;
    }
  }
  return truncateStem(joined, maxLength);
}

std::string filename(std::string_view stemText, std::string_view pathExtension,
                     const std::set<std::string>& existing) {
  // Sanitized here as well because this overload accepts any text, not just the result of stem.
  auto base = sanitizeStemComponent(stemText);
  if (base.empty()) base = "Foto";
  const auto extension = normalisedExtension(pathExtension);
  const std::string dotted = extension.empty() ? std::string() : "." + extension;

  std::set<std::string> taken;
  // Names are compared in lower case, so "Rot.JPG" blocks "rot.jpg" as it would on a
  // case-insensitive file system.
  for (const auto& name : existing) taken.insert(lowercased(name));

  // The stem gives way where the suffix would push the name past NAME_MAX; it is never cut below one
  // character, so a pathological extension still yields a name rather than nothing.
  const auto fitted = [&](std::string_view suffix) {
    // The comparison keeps the unsigned subtraction from wrapping around when the suffix alone
    // reaches the limit.
    const auto budget = maxFilenameBytes > suffix.size() ? maxFilenameBytes - suffix.size() : 1;
    auto cut = cutToBytes(base, budget);
    if (cut.empty()) cut = std::string(prefixGraphemeClusters(base, 1));
    cut.append(suffix);
    return cut;
  };
  auto name = fitted(dotted);
  if (!taken.contains(lowercased(name))) return name;
  // Numbering starts at 2, as the plain name counts as the first. With "Rot.jpg" and "rot-2.jpg"
  // taken, stem "Rot" yields "Rot-3.jpg". The stem is fitted anew each round because the suffix
  // grows with the digits, and the loop ends because `taken` is finite and every number gives a
  // different name.
  for (std::uint64_t n = 2;; ++n) {
    name = fitted(fmt::format("-{}{}", n, dotted));
    if (!taken.contains(lowercased(name))) return name;
  }
}

std::string filename(const std::vector<LiveShootingAttribute>& attributes,
                     const std::optional<LiveShootingPhotoAttributeMap>& map, std::string_view photoID,
                     std::string_view pathExtension, const std::set<std::string>& existing,
                     std::size_t maxStemLength) {
  return filename(stem(attributes, map, photoID, maxStemLength), pathExtension, existing);
}

std::string sidecarFilename(std::string_view primaryFilename, std::string_view extension) {
  auto shortened = primaryFilename;
  // As path extensions go, a leading dot starts a hidden name, not an extension.
  if (const auto dot = shortened.rfind('.'); dot != std::string_view::npos && dot > 0) {
    // Only the last extension goes: "Rot.jpg" with "XMP" gives "Rot.xmp", while ".rot" keeps its
    // whole name and gives ".rot.xmp".
    shortened = shortened.substr(0, dot);
  }
  const auto normalised = normalisedExtension(extension);
  if (normalised.empty()) return std::string(shortened);
  return std::string(shortened) + "." + normalised;
}

}  // namespace kelmora::ShootingAttributeFilename
