#pragma once

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmora {

// The verdict on a name the user typed into the catalog editor.
struct LiveShootingAttributeNameCheck {
  enum class Kind {
    duplicate,  // collides with `text`, the stored name of an attribute (or value) of the catalog
    valid,      // may be used; `text` is the trimmed name that gets stored
    empty,      // nothing left after trimming
  };
  Kind kind = Kind::empty;
  std::string text;

  bool operator==(const LiveShootingAttributeNameCheck&) const = default;
};

// The catalog editor's pure edits on its working copy of a catalog. Nothing here touches a shooting;
// saving goes through the store and `replaceEditableCatalog`. Attribute-level edits keep the
// legacy-group attributes and put them after the editable ones, numbering everything 0…n−1. A function
// with an optional result gives none when it refuses; the caller keeps its catalog.
namespace LiveShootingAttributeCatalogEditing {

using Catalog = std::vector<LiveShootingAttribute>;

struct DraftCommit {
  enum class Kind {
    committed,           // `catalog` after all drafts were applied
    duplicateAttribute,  // the new attribute name collides with `existing`
    duplicateValue,      // the value draft of `attributeID` collides with `existing`
  };
  Kind kind = Kind::committed;
  Catalog catalog;
  UUID attributeID;
  std::string existing;

  bool operator==(const DraftCommit&) const = default;
};

// Trimmed, then lower-cased without locale; canonically equivalent keys compare equal (they are
// returned composed).
std::string comparisonKey(std::string_view name);

LiveShootingAttributeNameCheck checkAttributeName(std::string_view name, const Catalog& catalog,
                                                  const std::optional<UUID>& excluding = {});
LiveShootingAttributeNameCheck checkValueName(std::string_view name, const LiveShootingAttribute& attribute,
                                              const std::optional<UUID>& excluding = {});

// The attributes without a role, in catalog order.
Catalog editable(const Catalog& catalog);

std::optional<std::pair<Catalog, UUID>> addingAttribute(std::string_view name, const Catalog& catalog,
                                                        const UUID& attributeID);
// The new value goes last with `sortOrder` equal to the number of values it joins.
std::optional<Catalog> addingValue(std::string_view name, const UUID& attributeID, const Catalog& catalog,
                                   const UUID& valueID);
std::optional<Catalog> renamingAttribute(const UUID& attributeID, std::string_view name,
                                         const Catalog& catalog);
std::optional<Catalog> renamingValue(const UUID& valueID, const UUID& attributeID, std::string_view name,
                                     const Catalog& catalog);
// A legacy-group attribute is never removed.
Catalog removingAttribute(const UUID& attributeID, const Catalog& catalog);
Catalog removingValue(const UUID& valueID, const UUID& attributeID, const Catalog& catalog);
// Moves by an offset, clamped to the list; a move to its own place returns the catalog unchanged.
Catalog movingAttribute(const UUID& attributeID, std::int64_t offset, const Catalog& catalog);
Catalog movingValue(const UUID& valueID, const UUID& attributeID, std::int64_t offset,
                    const Catalog& catalog);

// Commits the text standing in the editor's draft fields: first every value draft (all or none), then
// the new attribute name.
DraftCommit committingDrafts(std::string_view newAttributeName,
                             const std::map<UUID, std::string>& valueDrafts, const Catalog& catalog);

}  // namespace LiveShootingAttributeCatalogEditing

}  // namespace kelmora
