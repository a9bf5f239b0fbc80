#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"

namespace kelmora {

// Short texts and picker rows for capture assignments (attribute key to value ID, the keys in
// `attributeKey` form): the one-line summary of what the next photos are tagged with, an attribute
// picker's title and the rows of a value picker. Every member is pure; any thread.
struct LiveShootingAttributeCombinationDisplay {
  struct ValuePickerRow {
    std::string id;               // notSelectedPickerRowID for the first row, else the value's UUID text
    std::optional<UUID> valueID;  // none for the first row
    std::string title;
    bool isSelected = false;
    bool operator==(const ValuePickerRow&) const = default;
  };
  enum class ValuePickerChrome { menu, scrollingList };

  static constexpr std::int64_t compactMenuMaximumRows = 7;
  static constexpr std::int64_t compactMenuMaximumCharacters = 40;
  static constexpr std::string_view notSelectedPickerRowID = "not-selected";

  // One part per attribute in sortOrder (stable): the assigned value's name as stored, or `notSelected`
  // when there is no assignment, the value is gone or its trimmed name is empty; joined by " / ". An
  // empty catalog gives `notSelected` alone.
  static std::string summary(const std::vector<LiveShootingAttribute>& catalog,
                             const LiveShootingAssignmentMap& assignments, std::string_view notSelected);
  // The first device's assignments when any device reported, else the host's.
  static LiveShootingAssignmentMap displayedAssignments(
      const LiveShootingAssignmentMap& host, const std::vector<LiveShootingActiveAttributesPayload>& devices);
  // "<name>: <value>" with the same fallback to `notSelected` as summary.
  static std::string pickerTitle(const LiveShootingAttribute& attribute,
                                 const LiveShootingAssignmentMap& assignments, std::string_view notSelected);
  // A scrolling list once the rows (values plus the not-selected row) pass compactMenuMaximumRows or
  // the longest name passes compactMenuMaximumCharacters; a menu otherwise.
  static ValuePickerChrome valuePickerChrome(std::int64_t valueCount,
                                             std::int64_t longestValueCharacterCount);
  // The not-selected row, then the values by sortOrder and, for equal ones, by UUID text.
  static std::vector<ValuePickerRow> valuePickerRows(const std::vector<LiveShootingAttributeValue>& values,
                                                     const std::optional<UUID>& selectedValueID,
                                                     std::string_view notSelectedTitle);
  // The row a picker scrolls to: the first selected one, else the first; none for no rows.
  static std::optional<std::string> revealedValuePickerRowID(const std::vector<ValuePickerRow>& rows);
};

}  // namespace kelmora
