#pragma once

#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"

namespace kelmora::LiveShootingAttributeCatalogRebase {

// The catalog editor works on a copy taken when it opened, while phones and other views may add
// attributes and values to the stored shooting meanwhile. Saving the copy as it stands would delete
// what they added, and every photo's assignment to it. This turns the editor's result into an edit of
// `original` (the catalog it opened with) applied to `current` (the stored one now):
// - the editor's attributes and values come first, as edited;
// - values of `current` whose IDs `original` did not hold stay, after the editor's values of their
//   attribute, unless the editor deleted that attribute; a value the editor added under the same name
//   (trimmed, case-blind) as such a value gives way to it, since photos may already carry the stored one;
// - attributes of `current` whose IDs neither `original` nor the editor hold stay, after the editor's.
// Attributes with a role are left out of the result: the store keeps its own.
std::vector<LiveShootingAttribute> rebased(const std::vector<LiveShootingAttribute>& original,
                                           const std::vector<LiveShootingAttribute>& edited,
                                           const std::vector<LiveShootingAttribute>& current);

}  // namespace kelmora::LiveShootingAttributeCatalogRebase
