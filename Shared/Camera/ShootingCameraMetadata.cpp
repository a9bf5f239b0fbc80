/*
 * Turns the raw make, model and capture source of a photo into the short texts an inspector shows.
 * The blank-to-absent trimming of camera facts comes first, then displayModel strips a repeated
 * make from the model and puts the brand spelling from titleCaseBrand in front. The resulting
 * model name goes with a capture source into compactSegments, which helpText extends with the file
 * facts. Nothing is kept between calls, and the case rules work on whole grapheme clusters rather
 * than bytes.
 */
#include "Shared/Camera/ShootingCameraMetadata.hpp"

#include "Shared/Text/UnicodeText.hpp"

#include <array>
#include <utility>

namespace kelmora {

namespace {

// Text made only of white space becomes absent, so that isEmpty and later fallbacks need no blank
// check of their own.
std::optional<std::string> trimmedOrAbsent(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto t = trimmingWhitespaceAndNewlines(*value);
  if (t.empty()) return std::nullopt;
  return t;
}

// Keys must be upper case because they are compared with the upper-cased make. A maker that writes
// both a short and a long name needs one entry for each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kBrands = {{
    {"SONY", "Sony"},
    {"CANON", "Canon"},
    {"NIKON", "Nikon"},
    {"NIKON CORPORATION", "Nikon"},
    {"FUJIFILM", "Fujifilm"},
    {"OLYMPUS", "Olympus"},
    {"OLYMPUS CORPORATION", "Olympus"},
    {"PANASONIC", "Panasonic"},
    {"LEICA", "Leica"},
    {"LEICA CAMERA AG", "Leica"},
    {"APPLE", "Apple"},
}};

// The first whole grapheme cluster and the rest.
std::pair<std::string, std::string> splitFirstCharacter(std::string_view text) {
  const auto first = prefixGraphemeClusters(text, 1);
  return {std::string(first), std::string(text.substr(first.size()))};
}

// The prefix is measured in characters because letter case can change the number of bytes. A text
// shorter than the prefix gives a smaller cluster count and fails.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  const auto count = graphemeClusterCount(prefix);
  const auto head = prefixGraphemeClusters(text, count);
  return graphemeClusterCount(head) == count && equalsCaseInsensitive(head, prefix);
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  return caseFolded(text).find(caseFolded(needle)) != std::string::npos;
}

std::string firstWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  // Also stop at any other Unicode white space: trim the word's tail of it.
  return trimmingWhitespace(text.substr(0, end));
}

}  // namespace

// The four values share one type, so the compiler would not notice a swap; their order must stay
// that of the struct's fields.
ShootingCameraInfo ShootingCameraInfo::trimmed(std::optional<std::string> make,
                                               std::optional<std::string> model,
                                               std::optional<std::string> software,
                                               std::optional<std::string> lensModel) {
  return {trimmedOrAbsent(make), trimmedOrAbsent(model), trimmedOrAbsent(software),
          trimmedOrAbsent(lensModel)};
}

std::string ShootingCameraMetadata::titleCaseBrand(std::string_view make) {
  const std::string upper = uppercased(make);
  // The table comes before the case test, so "Nikon Corporation" finds "Nikon" as well as the
  // all-capital form does.
  for (const auto& [key, brand] : kBrands) {
    if (upper == key) return std::string(brand);
  }
  // A make with any lower-case letter already has a spelling of its own and is kept, as
  // "Hasselblad" is.
  if (upper != make) return std::string(make);
  // Up to 12 characters are recased, so "SIGMA" becomes "Sigma"; a longer all-capital make keeps
  // its capitals.
  if (graphemeClusterCount(make) > 12) return std::string(make);
  auto [first, rest] = splitFirstCharacter(make);
  return uppercased(first) + lowercased(rest);
}

// Make "NIKON CORPORATION" with model "NIKON Z 6_2" loses the leading "NIKON", leaving "Z 6_2",
// and gets the brand "Nikon" back: "Nikon Z 6_2". With no model the brand stands alone, and with
// no make the trimmed model does.
std::optional<std::string> ShootingCameraMetadata::displayModel(const std::optional<std::string>& make,
                                                                const std::optional<std::string>& model) {
  const std::string m = trimmingWhitespaceAndNewlines(make.value_or(""));
  std::string d = trimmingWhitespaceAndNewlines(model.value_or(""));
  if (d.empty()) {
    if (m.empty()) return std::nullopt;
    return titleCaseBrand(m);
  }
  if (m.empty()) return d;
  const std::string w = firstWord(m);
  // The space after the word keeps a model that merely starts with the same letters whole. A model
  // equal to the word is not cut either, so the name cannot end up empty.
  if (!w.empty() && graphemeClusterCount(d) > graphemeClusterCount(w) && startsWithIgnoringCase(d, w + " ")) {
    // The cut is measured in the model's own bytes, since its spelling may differ in case from the
    // make's.
    d = trimmingWhitespace(
        std::string_view(d).substr(prefixGraphemeClusters(d, graphemeClusterCount(w)).size()));
  }
  // Apple models are shown without a brand, so "iPhone 15 Pro" stays as it is.
  if (containsIgnoringCase(m, "Apple")) return d;
  const std::string brand = titleCaseBrand(m);
  // A model that still begins with the brand would otherwise show it twice.
  if (startsWithIgnoringCase(d, brand)) return d;
  return brand + " " + d;
}

std::optional<std::string> ShootingCameraMetadata::displayModel(const ShootingCameraInfo& info) {
  return displayModel(info.make, info.model);
}

std::optional<LiveShootingCaptureSource> ShootingCameraMetadata::resolveCaptureSource(
    const std::optional<std::string>& receiptIdentity, std::optional<LiveShootingCaptureSource> stored) {
  // A stored source wins over anything the receipt identity suggests.
  if (stored) return stored;
  if (trimmingWhitespaceAndNewlines(receiptIdentity.value_or("")).starts_with("file:")) {
    return LiveShootingCaptureSource::kelmora;
  }
  return std::nullopt;
}

std::string ShootingCameraMetadata::sourceLabel(LiveShootingCaptureSource source, const Localize& localize) {
  if (source == LiveShootingCaptureSource::kelmora) return std::string(kProductName);
  // An empty std::function would throw when called, so without a catalog the key itself is shown.
  return localize ? localize(kIOSCameraLabelKey) : std::string(kIOSCameraLabelKey);
}

std::vector<std::string> ShootingCameraMetadata::compactSegments(
    const std::optional<std::string>& cameraModel, std::optional<LiveShootingCaptureSource> captureSource,
    const Localize& localize) {
  std::vector<std::string> segments;
  if (cameraModel && !cameraModel->empty()) segments.push_back(*cameraModel);
  if (captureSource) segments.push_back(sourceLabel(*captureSource, localize));
  return segments;
}

std::string ShootingCameraMetadata::helpText(std::string_view filename,
                                             const std::optional<std::string>& sizeLabel,
                                             std::string_view capturedLabel,
                                             const std::optional<std::string>& cameraModel,
                                             std::optional<LiveShootingCaptureSource> captureSource,
                                             const Localize& localize) {
  std::vector<std::string> parts{std::string(filename)};
  if (sizeLabel && !sizeLabel->empty()) parts.push_back(*sizeLabel);
  if (!capturedLabel.empty()) parts.emplace_back(capturedLabel);
  for (auto& segment : compactSegments(cameraModel, captureSource, localize))
    parts.push_back(std::move(segment));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += " \u00B7 ";
    text += parts[i];
  }
  return text;
}

}  // namespace kelmora
