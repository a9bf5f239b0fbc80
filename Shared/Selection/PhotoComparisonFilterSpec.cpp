#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Json/JsonCoding.hpp"

#include <algorithm>

namespace kelmora {

PhotoComparisonFilterSpec PhotoComparisonFilterSpec::normalized(Constraints constraints) {
  PhotoComparisonFilterSpec spec;
  for (auto& [attributeID, choices] : constraints) {
    if (choices.empty()) continue;
    std::stable_sort(choices.begin(), choices.end());
    spec.constraints.emplace(attributeID, std::move(choices));
  }
  return spec;
}

PhotoComparisonFilterSpec PhotoComparisonFilterSpec::fromBrowseFilter(
    const LiveShootingAttributeBrowseFilter& filter) {
  PhotoComparisonFilterSpec spec;
  for (const auto& [attributeID, choices] : filter.constraints) {
    if (choices.empty()) continue;
    spec.constraints.emplace(attributeID, std::vector(choices.begin(), choices.end()));
  }
  return spec;
}

LiveShootingAttributeBrowseFilter PhotoComparisonFilterSpec::browseFilter() const {
  // Assigned directly: the browse filter's own constructor keeps one choice per attribute, and a
  // comparison keeps every choice.
  LiveShootingAttributeBrowseFilter filter;
  for (const auto& [attributeID, choices] : constraints) {
    if (choices.empty()) continue;
    filter.constraints.emplace(attributeID,
                               LiveShootingAttributeBrowseFilter::Choices(choices.begin(), choices.end()));
  }
  return filter;
}

std::string PhotoComparisonFilterSpec::identityKey() const {
  return browseFilter().identityKey();
}

bool PhotoComparisonFilterSpec::matches(const LiveShootingPhotoAttributeMap* map) const {
  for (const auto& [attributeID, choices] : constraints) {
    if (choices.empty()) continue;
    const std::optional<UUID> value = map ? map->valueID(attributeID) : std::nullopt;
    const bool satisfied = std::any_of(choices.begin(), choices.end(),
                                       [&](const auto& choice) { return choice.valueID == value; });
    if (!satisfied) return false;
  }
  return true;
}

void to_json(nlohmann::json& j, const PhotoComparisonFilterSpec& spec) {
  JsonObjectWriter w(j);
  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& [attributeID, choices] : spec.constraints) {
    nlohmann::json attribute;
    to_json(attribute, attributeID);
    pairs.push_back(std::move(attribute));
    nlohmann::json list;
    JsonCoder<std::vector<LiveShootingAttributeFilterChoice>>::write(list, choices);
    pairs.push_back(std::move(list));
  }
  w.object()["constraints"] = std::move(pairs);
}

namespace {

struct ConstraintPairs {
  PhotoComparisonFilterSpec::Constraints constraints;
};

void from_json(const nlohmann::json& j, ConstraintPairs& out) {
  if (!j.is_array()) json_detail::throwWrongKind(j, "an array");
  if (j.size() % 2 != 0) {
    throw JsonDecodeError(JsonErrorKind::invalidValue, "constraints must alternate attribute and choices");
  }
  for (std::size_t i = 0; i < j.size(); i += 2) {
    UUID attributeID;
    std::vector<LiveShootingAttributeFilterChoice> choices;
    json_detail::readElement(j[i], i, attributeID);
    json_detail::readElement(j[i + 1], i + 1, choices);
    // A second list for one attribute would silently replace the first.
    if (!out.constraints.emplace(attributeID, std::move(choices)).second) {
      throw JsonDecodeError(JsonErrorKind::invalidValue, "attribute appears twice",
                            "[" + std::to_string(i) + "]");
    }
  }
}

}  // namespace

void from_json(const nlohmann::json& j, PhotoComparisonFilterSpec& spec) {
  JsonObjectReader r(j);
  ConstraintPairs pairs;
  r.required("constraints", pairs);
  spec.constraints = std::move(pairs.constraints);
}

}  // namespace kelmora
