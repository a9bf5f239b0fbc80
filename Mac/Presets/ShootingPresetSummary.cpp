/*
 * Builds localized display text for a preset from its arguments alone, taking the fixed phrases
 * from the text catalogue through L.
 */
#include "Mac/Presets/ShootingPresetSummary.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Foundation/L.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingPresetSummary {

std::string attributeCount(std::int64_t count) {
  return L::format("shooting.presets.attributeCount", {CatalogArgument(count)});
}

std::string attributeValueSummary(const LiveShootingAttribute& attribute) {
  std::vector<LiveShootingAttributeValue> values = attribute.values;
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  std::string joined;
  for (const auto& value : values) {
    // Trimming only decides whether a name is blank; a kept name is joined with its own spaces.
    // Values "A", " " and "B" in that order give "A · B", because the separator is added only once
    // something has been joined.
    if (trimmingWhitespaceAndNewlines(value.displayName).empty()) continue;
    if (!joined.empty()) joined += " \u00B7 ";
    joined += value.displayName;
  }
  return joined.empty() ? L::text("shooting.presets.valuesEmpty") : joined;
}

std::string whiteBalanceSummary(const std::optional<ShootingWhiteBalance>& balance) {
  if (!balance) return L::text("shooting.presets.wb.asShot");
  const ShootingWhiteBalance normalized = balance->normalized();
  if (!normalized.isManual()) return L::text("shooting.presets.wb.asShot");
  // Each number falls back to its own manual default when absent, and only then is rounded: 5249.5
  // becomes 5250, and a tint of -2.5 becomes -3.
  const auto kelvin = static_cast<std::int64_t>(
      std::llround(normalized.temperatureKelvin.value_or(ShootingWhiteBalance::manualTemperature)));
  const auto tint =
      static_cast<std::int64_t>(std::llround(normalized.tint.value_or(ShootingWhiteBalance::manualTint)));
  return L::format("shooting.presets.wb.manual", {CatalogArgument(kelvin), CatalogArgument(tint)});
}

}  // namespace kelmora::ShootingPresetSummary
