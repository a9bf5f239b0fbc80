#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace kelmora {

// Comparison of assignment maps (attribute key text to value ID), the form of a photo's `byAttribute`
// and of a shooting's active capture attributes.
namespace LiveShootingAttributeAssignmentCompare {

// Same entries; keys compared exactly as stored, so letter case counts.
bool equal(const std::map<std::string, UUID>& a, const std::map<std::string, UUID>& b);

// "SESSION-UUID|revision|key=VALUE-UUID,key=VALUE-UUID", entries in key code-point order; an empty map
// ends the text with the second "|".
std::string fingerprint(const UUID& sessionID, std::int64_t catalogRevision,
                        const std::map<std::string, UUID>& assignments);

}  // namespace LiveShootingAttributeAssignmentCompare

}  // namespace kelmora
