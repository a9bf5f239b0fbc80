/*
 * Compares two assignment maps directly, or writes one out with its session and catalog revision
 * as text that comes out the same for equal inputs.
 */
#include "Shared/Attributes/LiveShootingAttributeAssignmentCompare.hpp"

namespace kelmora::LiveShootingAttributeAssignmentCompare {

bool equal(const std::map<std::string, UUID>& a, const std::map<std::string, UUID>& b) {
  return a == b;
}

std::string fingerprint(const UUID& sessionID, std::int64_t catalogRevision,
                        const std::map<std::string, UUID>& assignments) {
  std::string text = sessionID.string() + "|" + std::to_string(catalogRevision) + "|";
  bool first = true;
  // std::map<std::string> orders by unsigned bytes, which for UTF-8 is code-point order.
  for (const auto& [key, valueID] : assignments) {
    // The comma precedes every entry but the first, so two entries read "a=X,b=Y" with none
    // trailing.
    if (!first) text += ',';
    first = false;
    text += key;
    text += '=';
    text += valueID.string();
  }
  return text;
}

}  // namespace kelmora::LiveShootingAttributeAssignmentCompare
