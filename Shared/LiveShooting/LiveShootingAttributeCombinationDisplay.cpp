/*
 * Builds the display texts and picker rows for attribute assignments from plain values, without
 * keeping state. The summary and the picker title share one lookup, assignedName, so both fall
 * back to the caller's "not selected" text in the same cases. For a value picker, valuePickerRows
 * makes the rows and revealedValuePickerRowID then chooses from them the one to scroll to.
 */
#include "Shared/LiveShooting/LiveShootingAttributeCombinationDisplay.hpp"

#include <algorithm>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The assigned value's name as stored, when the attribute has that value and its name is not blank.
std::optional<std::string> assignedName(const LiveShootingAttribute& attribute,
                                        const LiveShootingAssignmentMap& assignments) {
  const auto it = assignments.find(attributeKey(attribute.attributeID));
  if (it == assignments.end()) return std::nullopt;
  // A null result means the assignment names a value that the attribute does not have; it is
  // treated like no assignment.
  const LiveShootingAttributeValue* value = attribute.value(it->second);
  if (value == nullptr || trimmingWhitespaceAndNewlines(value->displayName).empty()) return std::nullopt;
  return value->displayName;
}

}  // namespace

std::string LiveShootingAttributeCombinationDisplay::summary(
    const std::vector<LiveShootingAttribute>& catalog, const LiveShootingAssignmentMap& assignments,
    std::string_view notSelected) {
  if (catalog.empty()) return std::string(notSelected);
  // Sorts pointers into the caller's catalog, which avoids copying the attributes and leaves the
  // catalog's own order alone.
  std::vector<const LiveShootingAttribute*> ordered;
  ordered.reserve(catalog.size());
  for (const auto& attribute : catalog) ordered.push_back(&attribute);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
  std::string text;
  for (const auto* attribute : ordered) {
    // Compares addresses, not contents, so only the first part goes without a separator. With "M"
    // assigned to the first attribute, nothing to the second and "None" as fallback, the text is
    // "M / None".
    if (attribute != ordered.front()) text += " / ";
    text += assignedName(*attribute, assignments).value_or(std::string(notSelected));
  }
  return text;
}

LiveShootingAssignmentMap LiveShootingAttributeCombinationDisplay::displayedAssignments(
    const LiveShootingAssignmentMap& host, const std::vector<LiveShootingActiveAttributesPayload>& devices) {
  // The first device wins even when its map is empty; the host's assignments are not merged in.
  return devices.empty() ? host : devices.front().assignments;
}

std::string LiveShootingAttributeCombinationDisplay::pickerTitle(const LiveShootingAttribute& attribute,
                                                                 const LiveShootingAssignmentMap& assignments,
                                                                 std::string_view notSelected) {
  return attribute.displayName + ": " +
         assignedName(attribute, assignments).value_or(std::string(notSelected));
}

LiveShootingAttributeCombinationDisplay::ValuePickerChrome
LiveShootingAttributeCombinationDisplay::valuePickerChrome(std::int64_t valueCount,
                                                           std::int64_t longestValueCharacterCount) {
  // Counts the not-selected row too, and treats a negative count as zero. Six values make 7 rows
  // and still fit a menu, seven make 8 and need the list; a name of 40 characters fits, one of 41
  // does not.
  const std::int64_t rows = std::max<std::int64_t>(valueCount, 0) + 1;
  if (rows > compactMenuMaximumRows || longestValueCharacterCount > compactMenuMaximumCharacters) {
    return ValuePickerChrome::scrollingList;
  }
  return ValuePickerChrome::menu;
}

std::vector<LiveShootingAttributeCombinationDisplay::ValuePickerRow>
LiveShootingAttributeCombinationDisplay::valuePickerRows(
    const std::vector<LiveShootingAttributeValue>& values, const std::optional<UUID>& selectedValueID,
    std::string_view notSelectedTitle) {
  std::vector<ValuePickerRow> rows;
  rows.reserve(values.size() + 1);
  // Selected only when no value ID is given. An ID that matches none of the values therefore
  // leaves every row unselected, and revealedValuePickerRowID falls back to this first row.
  rows.push_back({std::string(notSelectedPickerRowID), std::nullopt, std::string(notSelectedTitle),
                  !selectedValueID.has_value()});
  std::vector<const LiveShootingAttributeValue*> ordered;
  ordered.reserve(values.size());
  for (const auto& value : values) ordered.push_back(&value);
  // The UUID text settles equal sortOrder values, so the rows do not depend on the order in which
  // the values arrive.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->valueID.string() < b->valueID.string();
  });
  for (const auto* value : ordered) {
    rows.push_back({value->valueID.string(), value->valueID, value->displayName,
                    selectedValueID && *selectedValueID == value->valueID});
  }
  return rows;
}

std::optional<std::string> LiveShootingAttributeCombinationDisplay::revealedValuePickerRowID(
    const std::vector<ValuePickerRow>& rows) {
  if (rows.empty()) return std::nullopt;
  const auto selected =
      std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.isSelected; });
  return selected != rows.end() ? selected->id : rows.front().id;
}

}  // namespace kelmora
