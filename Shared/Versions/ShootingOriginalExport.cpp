/*
 * Plans the names of exported files and hashes file contents. For each item, `makePlan` builds a
 * stem from the attribute values, takes a number from its own counters or from the names already
 * in the destination, and tests the resulting names against a lower-cased set that grows as items
 * are planned. Stem and number depend on each other: a longer number leaves fewer bytes for the
 * stem, and a shorter stem has its own count. Earlier items claim their numbers first. Nothing is
 * created on disk, so a plan is only as current as the listing it was given.
 */
#include "Shared/Versions/ShootingOriginalExport.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_set>

#include "Shared/Attributes/ShootingAttributeFilename.hpp"
#include "Shared/Crypto/Sha256.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingOriginalExport {
namespace {

constexpr std::string_view kFallbackStem = "Foto";
// Digits kept free behind a byte-cut stem: numbers up to 999999 never push a name past the limit.
constexpr std::size_t kReservedDigits = 6;

// Text made up solely of the given characters comes back empty, so callers that need a name must
// supply a fallback.
std::string trimmed(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return std::string(text.substr(first, last - first + 1));
}

// Both `fileName` and `highestExistingSequence` go through here, so the prefix searched for in the
// destination is the one that gets written.
std::string preparedStem(std::string_view stem) {
  auto out = trimmingWhitespaceAndNewlines(stem);
  return out.empty() ? std::string(kFallbackStem) : out;
}

// Accepts an extension with or without its dot and in any case: ".HEIC" becomes "heic".
std::string normalizedExtension(std::string_view extension) {
  return lowercased(trimmed(extension, "."));
}

// Stops at the largest value, because signed overflow is undefined. `makePlan` then meets a taken
// number and ends its search there.
std::int64_t incremented(std::int64_t n) {
  return n < std::numeric_limits<std::int64_t>::max() ? n + 1 : n;
}

}  // namespace

std::string_view rawValue(Separator separator) {
  switch (separator) {
    case Separator::underscore:
      return "_";
    case Separator::hyphen:
      return "-";
    case Separator::space:
      return " ";
  }
  return "_";
}

std::optional<Separator> separatorFromRaw(std::string_view text) {
  for (auto separator : kSeparators) {
    if (rawValue(separator) == text) return separator;
  }
  return std::nullopt;
}

Configuration Configuration::sanitized(const std::vector<LiveShootingAttribute>& catalog) const {
  Configuration out = *this;
  out.attributeIDsInOrder.clear();
  // The caller's order is kept and IDs no longer in the catalog drop out.
  for (const auto& id : attributeIDsInOrder) {
    if (std::any_of(catalog.begin(), catalog.end(), [&](const auto& a) { return a.attributeID == id; })) {
      out.attributeIDsInOrder.push_back(id);
    }
  }
  if (out.attributeIDsInOrder.empty()) {
    std::vector<const LiveShootingAttribute*> ordered;
    for (const auto& attribute : catalog) ordered.push_back(&attribute);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
      if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
      // The UUID text breaks ties, so the result does not depend on the order in which the catalog
      // lists its attributes.
      return a->attributeID.string() < b->attributeID.string();
    });
    for (const auto* attribute : ordered) out.attributeIDsInOrder.push_back(attribute->attributeID);
  }
  out.startNumber = std::max<std::int64_t>(startNumber, 1);
  return out;
}

void to_json(nlohmann::json& j, const Configuration& c) {
  JsonObjectWriter w(j);
  w.field("attributeIDsInOrder", c.attributeIDsInOrder);
  w.field("separator", std::string(rawValue(c.separator)));
  w.field("numberWidth", static_cast<std::int64_t>(c.numberWidth));
  w.field("startNumber", c.startNumber);
}

void from_json(const nlohmann::json& j, Configuration& c) {
  JsonObjectReader r(j);
  r.required("attributeIDsInOrder", c.attributeIDsInOrder);
  std::string separator;
  r.required("separator", separator);
  auto parsed = separatorFromRaw(separator);
  if (!parsed) throw JsonDecodeError(JsonErrorKind::invalidValue, "unknown separator", "separator");
  c.separator = *parsed;
  std::int64_t width = 0;
  r.required("numberWidth", width);
  // Checked before the cast, so `numberWidth` can only become one of its three enumerators.
  // `startNumber` is read as it stands; `sanitized` raises it to 1 later.
  if (width < 1 || width > 3)
    throw JsonDecodeError(JsonErrorKind::invalidValue, "unknown width", "numberWidth");
  c.numberWidth = static_cast<NumberWidth>(width);
  r.required("startNumber", c.startNumber);
}

std::string SourceResource::pathExtension() const {
  const auto dot = committedName.rfind('.');
  // "a.b.heic" gives "heic"; a name that ends in a dot gives an empty extension, like one without
  // a dot.
  return dot == std::string::npos ? std::string() : committedName.substr(dot + 1);
}

std::int64_t defaultByteCount(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // The error must be tested along with the size, since a failed `file_size` returns the largest
  // unsigned value. A size that does not fit the signed type counts as 0 too.
  if (error || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  return static_cast<std::int64_t>(size);
}

std::vector<std::string> stemParts(const std::vector<UUID>& attributeIDsInOrder,
                                   const std::vector<LiveShootingAttribute>& catalog,
                                   const std::optional<LiveShootingPhotoAttributeMap>& map, Separator) {
  std::vector<std::string> parts;
  if (!map) return parts;
  // An attribute adds a part only if the catalog has it, the photo has a value for it, that value
  // still exists and its cleaned name is not empty. Anything else is left out entirely, so
  // `baseStem` never joins an empty part and doubles the separator.
  for (const auto& id : attributeIDsInOrder) {
    const auto attribute =
        std::find_if(catalog.begin(), catalog.end(), [&](const auto& a) { return a.attributeID == id; });
    if (attribute == catalog.end()) continue;
    const auto valueID = map->valueID(id);
    if (!valueID) continue;
    const auto value = std::find_if(attribute->values.begin(), attribute->values.end(),
                                    [&](const auto& v) { return v.valueID == *valueID; });
    if (value == attribute->values.end()) continue;
    auto part = ShootingAttributeFilename::sanitizeStemComponent(value->displayName);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

std::string baseStem(const std::vector<UUID>& attributeIDsInOrder,
                     const std::vector<LiveShootingAttribute>& catalog,
                     const std::optional<LiveShootingPhotoAttributeMap>& map, Separator separator,
                     std::size_t maxLength) {
  const auto parts = stemParts(attributeIDsInOrder, catalog, map, separator);
  std::string stem;
  for (const auto& part : parts) {
    if (!stem.empty()) stem += rawValue(separator);
    stem += part;
  }
  if (stem.empty()) stem = kFallbackStem;
  // A limit of 8 or less switches the cut off. The trimming afterwards removes a separator or dot
  // that the cut left at the edge.
  if (maxLength > 8 && graphemeClusterCount(stem) > maxLength) {
    stem = trimmed(prefixGraphemeClusters(stem, maxLength), "._");
  }
  return stem;
}

std::string formatNumber(std::int64_t number, NumberWidth width) {
  // The width is a minimum, not a limit: with width three, 7 becomes "007" and 1000 stays "1000".
  // Negative numbers are written as 0.
  auto digits = std::to_string(std::max<std::int64_t>(number, 0));
  const auto minimum = static_cast<std::size_t>(width);
  if (digits.size() < minimum) digits.insert(0, minimum - digits.size(), '0');
  return digits;
}

// "Studio_Anna", 7, width three, underscore and ".HEIC" give "Studio_Anna_007.heic". Without an
// extension no dot is added.
std::string fileName(std::string_view baseStem, std::int64_t number, NumberWidth width, Separator separator,
                     std::string_view pathExtension) {
  std::string name = preparedStem(baseStem);
  name += rawValue(separator);
  name += formatNumber(number, width);
  const auto extension = normalizedExtension(pathExtension);
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::int64_t highestExistingSequence(std::string_view baseStem, Separator separator,
                                     const std::set<std::string>& existingBasenames) {
  // The separator belongs to the prefix, so the stem "Anna" does not pick up "Annabel_004.jpg".
  const std::string prefix = lowercased(preparedStem(baseStem) + std::string(rawValue(separator)));
  std::int64_t highest = 0;
  for (const auto& existing : existingBasenames) {
    const auto name = lowercased(existing);
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    // The number ends at the first dot: "anna_007.heic" leaves "007" and counts as 7. For the same
    // stem, "anna_b_007.heic" leaves "b_007", which belongs to another stem and is skipped. The
    // empty check is needed because `all_of` accepts empty text.
    rest = rest.substr(0, rest.find('.'));
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Digits too long for 64 bits are skipped, so one oversized name does not push the numbering
    // to its end.
    if (error != std::errc() || end != rest.data() + rest.size()) continue;
    highest = std::max(highest, value);
  }
  return highest;
}

std::set<std::string> basenames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // Stepped with error codes: a disk that goes away while it is read must give no names, not a throw.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') names.insert(std::move(name));
  }
  // Names read before the failure are dropped too. To the caller an unreadable folder looks the
  // same as an empty one.
  if (error) return {};
  return names;
}

Plan makePlan(const std::vector<SourceItem>& items, const Configuration& configuration,
              const std::vector<LiveShootingAttribute>& catalog,
              const std::set<std::string>& existingBasenamesInDestination,
              const std::optional<std::string>& pathExtensionOverride, const ByteCount& fileByteCount) {
  const Configuration config = configuration.sanitized(catalog);
  const auto separator = rawValue(config.separator);
  std::unordered_set<std::string> taken;
  std::set<std::string> takenOrdered;  // the same names, for the highest-number pass
  for (const auto& name : existingBasenamesInDestination) {
    auto lower = lowercased(name);
    taken.insert(lower);
    takenOrdered.insert(std::move(lower));
  }
  std::map<std::string, std::int64_t> counters;
  Plan plan;

  for (const auto& item : items) {
    std::vector<const SourceResource*> kept;
    for (const auto& resource : item.resources) {
      std::error_code error;
      // A failed existence check counts as a missing file. The item goes on with the files that
      // remain and is counted as missing only when none do.
      if (std::filesystem::exists(resource.sourceURL, error)) kept.push_back(&resource);
    }
    if (kept.empty()) {
      ++plan.missingOriginalCount;
      continue;
    }
    // Runs parallel to `kept`, as `names` does below: the same index means the same file in all
    // three.
    std::vector<std::string> extensions;
    std::size_t longestExtension = 0;
    for (const auto* resource : kept) {
      extensions.push_back(pathExtensionOverride ? *pathExtensionOverride : resource->pathExtension());
      longestExtension = std::max(longestExtension, normalizedExtension(extensions.back()).size());
    }

    const std::string fullStem = baseStem(config.attributeIDsInOrder, catalog, item.attributeMap,
                                          config.separator, kMaxStemCharacters);
    // A long non-ASCII stem can pass the byte limit of a name (with its copy's temporary name) even
    // within its character count: cut it further on a character boundary. Room is kept for six digits;
    // a number with more (a high start number, a destination counted that far) cuts again for its own.
    std::size_t digits = std::max(kReservedDigits, static_cast<std::size_t>(config.numberWidth));
    std::string stem, key;
    std::int64_t n = 0;
    std::vector<std::string> names;
    bool exhausted = false;
    for (;;) {
      stem = fullStem;
      // The longest extension sets the room, so all files of an item share one stem. With a
      // one-byte separator, six digits and "heic", the suffix takes 1 + 6 + 5 = 12 bytes; of 255 -
      // 57 = 198 bytes, 186 are left for the stem.
      const std::size_t suffix =
          separator.size() + digits + (longestExtension > 0 ? longestExtension + 1 : 0);
      const std::size_t room = kMaxFileNameBytes - kTemporaryNameOverhead;
      const std::size_t budget = suffix < room ? room - suffix : 0;
      if (stem.size() > budget) {
        stem = trimmed(prefixUtf8Bytes(stem, budget), "._");
        if (stem.empty()) stem = kFallbackStem;
      }
      // The key is built from the cut stem, so long stems that become equal by cutting share one
      // count, as do stems differing only in letter case.
      key = lowercased(stem);
      if (auto counter = counters.find(key); counter != counters.end()) {
        n = counter->second;
      } else {
        // The destination is searched only for the first item of a stem; later ones use the
        // counter. If the highest number there is 7, a start number of 1 gives 8 and a start
        // number of 20 gives 20.
        n = std::max(config.startNumber,
                     incremented(highestExistingSequence(stem, config.separator, takenOrdered)));
      }
      exhausted = false;
      for (;;) {
        names.clear();
        bool clash = false;
        // A number is accepted only if the names of all the item's files are free, so a photo and
        // its paired video keep the same number.
        for (const auto& extension : extensions) {
          names.push_back(fileName(stem, n, config.numberWidth, config.separator, extension));
          if (taken.contains(lowercased(names.back()))) clash = true;
        }
        if (!clash) break;
        if (n == std::numeric_limits<std::int64_t>::max()) {
          exhausted = true;  // the stem has no number left: the item cannot be named
          break;
        }
        ++n;
      }
      // A number wider than the room kept for it forces another round with a shorter stem: 1000000
      // needs seven digits, which lowers a budget of 186 bytes to 185. The shorter stem may have a
      // different count, so the number is looked up afresh. `digits` grows each time, so the loop
      // ends.
      const std::size_t used = formatNumber(n, config.numberWidth).size();
      if (exhausted || used <= digits) break;
      digits = used;
    }
    // The item adds no files and is not included in `missingOriginalCount`.
    if (exhausted) continue;
    counters[key] = incremented(n);
    // Names are recorded only once stem and number are final, so the rounds given up above leave
    // nothing behind in the taken sets.
    for (std::size_t i = 0; i < kept.size(); ++i) {
      auto lower = lowercased(names[i]);
      taken.insert(lower);
      takenOrdered.insert(std::move(lower));
      // An empty function gives 0. A negative size stays in the planned file but does not lower
      // the total.
      const std::int64_t bytes = fileByteCount ? fileByteCount(kept[i]->sourceURL) : 0;
      plan.files.push_back(PlannedFile{item.photoID, kept[i]->sourceURL, names[i], stem, n, bytes});
      plan.totalByteCount += std::max<std::int64_t>(bytes, 0);
    }
  }
  return plan;
}

std::string sha256(const std::filesystem::path& file, std::int64_t maxBytes) {
  std::ifstream in(file, std::ios::binary);
  // The stream may fail without setting `errno`; ENOENT then keeps the exception from carrying a
  // code that means success.
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), file.string());
  Sha256 hasher;
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::uint8_t> buffer(kChunk);
  // A limit of zero or below reads nothing and gives the digest of empty input, though the file
  // must still open.
  std::int64_t remaining = std::max<std::int64_t>(maxBytes, 0);
  while (remaining > 0) {
    const auto want = static_cast<std::streamsize>(std::min<std::int64_t>(remaining, kChunk));
    in.read(reinterpret_cast<char*>(buffer.data()), want);
    // The last block is usually shorter than asked for and sets the end-of-file state, so the
    // bytes received are hashed before that state ends the loop.
    const auto got = in.gcount();
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), file.string());
    if (got <= 0) break;
    hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    remaining -= got;
    if (in.eof()) break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : hasher.finish()) {
    // High half first, so each byte gives exactly two digits: 0x0A becomes "0a".
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace kelmora::ShootingOriginalExport
