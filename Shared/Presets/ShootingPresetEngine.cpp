/*
 * Builds presets from shootings, copies presets, and puts a preset's catalog into a shooting. All
 * three operations send their attributes through freshCatalog, which filters and sorts them and
 * has remappedAttribute rebuild each one under new identifiers. White balance is normalised
 * separately and may be absent. The caller supplies the time for the preset or shooting itself,
 * whereas the copied attributes and values read the clock.
 */
#include "Shared/Presets/ShootingPresetEngine.hpp"

#include <algorithm>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// Takes its list by value, so the caller's catalog keeps its order. The sort is stable: items with
// equal sortOrder stay in list order.
template <typename T>
std::vector<T> ordered(std::vector<T> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const T& a, const T& b) { return a.sortOrder < b.sortOrder; });
  return items;
}

std::vector<LiveShootingAttribute> freshCatalog(const std::vector<LiveShootingAttribute>& source,
                                                bool dropRoles) {
  std::vector<LiveShootingAttribute> kept;
  // Filtering comes before numbering so that the result has no gaps: sort orders 0 (with a role),
  // 4 and 7 become 0 and 1 when roles are dropped.
  for (const auto& attribute : source) {
    if (!dropRoles || !attribute.role) kept.push_back(attribute);
  }
  std::vector<LiveShootingAttribute> result;
  std::int64_t position = 0;
  for (const auto& attribute : ordered(std::move(kept))) {
    result.push_back(ShootingPresetEngine::remappedAttribute(attribute, position++));
  }
  return result;
}

std::optional<ShootingWhiteBalance> normalizedBalance(const std::optional<ShootingWhiteBalance>& balance) {
  if (!balance) return std::nullopt;
  return balance->normalized();
}

}  // namespace

LiveShootingAttribute ShootingPresetEngine::remappedAttribute(const LiveShootingAttribute& source,
                                                              std::int64_t sortOrder) {
  LiveShootingAttribute attribute;
  std::int64_t position = 0;
  // Built field by field instead of copying the whole value, so identifiers and the legacy group
  // are left behind.
  for (const auto& value : ordered(source.values)) {
    LiveShootingAttributeValue copy;
    copy.valueID = UUID::random();
    copy.displayName = value.displayName;
    copy.sortOrder = position++;
    copy.createdAt = Date::now();
    attribute.values.push_back(std::move(copy));
  }
  attribute.attributeID = UUID::random();
  attribute.displayName = source.displayName;
  attribute.sortOrder = sortOrder;
  attribute.createdAt = Date::now();
  return attribute;
}

ShootingPreset ShootingPresetEngine::makePreset(const LiveShootingSession& session, const std::string& name,
                                                const std::optional<std::string>& detail,
                                                const UUID& presetID, Date now) {
  ShootingPreset preset;
  preset.presetID = presetID;
  preset.name = trimmingWhitespaceAndNewlines(name);
  if (detail) {
    std::string trimmed = trimmingWhitespaceAndNewlines(*detail);
    // A detail of nothing but white space leaves the field absent, not an empty string.
    if (!trimmed.empty()) preset.detail = std::move(trimmed);
  }
  preset.attributes = freshCatalog(session.attributes.value_or(std::vector<LiveShootingAttribute>{}), true);
  preset.whiteBalance = normalizedBalance(session.whiteBalance);
  preset.createdAt = now;
  preset.updatedAt = now;
  return preset;
}

ShootingPreset ShootingPresetEngine::duplicate(const ShootingPreset& source, const std::string& name,
                                               Date now) {
  ShootingPreset preset;
  preset.presetID = UUID::random();
  preset.name = trimmingWhitespaceAndNewlines(name);
  // The detail is taken over unchanged, while schemaVersion is not copied and keeps the current
  // default.
  preset.detail = source.detail;
  preset.attributes = freshCatalog(source.attributes, false);
  preset.whiteBalance = normalizedBalance(source.whiteBalance);
  preset.createdAt = now;
  preset.updatedAt = now;
  return preset;
}

void ShootingPresetEngine::apply(const ShootingPreset& preset, LiveShootingSession& session, Date now) {
  auto catalog = freshCatalog(preset.attributes, true);
  // An empty catalog is stored as absent, so a preset without role-free attributes clears whatever
  // the shooting had.
  session.attributes = catalog.empty() ? std::nullopt : std::optional(std::move(catalog));
  // A missing revision counts as 0, so the first application gives 1.
  session.attributesCatalogRevision = session.attributesCatalogRevision.value_or(0) + 1;
  // A preset without a white balance leaves the shooting's setting alone; one that is present but
  // not manual removes it.
  if (preset.whiteBalance) {
    if (preset.whiteBalance->isManual()) {
      session.whiteBalance = preset.whiteBalance->normalized();
    } else {
      session.whiteBalance.reset();
    }
  }
  session.updatedAt = now;
}

}  // namespace kelmora
