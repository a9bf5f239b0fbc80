#pragma once

#include "Shared/Attributes/LiveShootingAttributeFilterChoice.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// Narrows the photos of a shooting to those that carry chosen attribute values: for each constrained
// attribute a photo must meet its choice; attributes without an entry (or with an empty set) do not
// restrict anything. A plain value without a stored form.
//
// Every filter made or changed through the members holds one choice per attribute and no empty set.
// `constraints` may also be assigned directly; then several choices of one attribute are alternatives
// and an empty set counts as no entry, and every query accepts that.
struct LiveShootingAttributeBrowseFilter {
  using Choices = std::set<LiveShootingAttributeFilterChoice>;
  using PhotoAttributes = std::optional<std::map<std::string, LiveShootingPhotoAttributeMap>>;

  std::map<UUID, Choices> constraints;

  LiveShootingAttributeBrowseFilter() = default;
  // Stores the constraints cut to their smallest choice each; empty sets are left out.
  explicit LiveShootingAttributeBrowseFilter(const std::map<UUID, Choices>& constraints);

  // The filter without entries: passes every photo.
  static LiveShootingAttributeBrowseFilter none() { return {}; }

  bool isActive() const;
  // Whether a photo with this map passes; no map means the photo holds no value for any attribute.
  // The catalog is not consulted: a value the catalog no longer lists still counts as a value.
  bool matches(const std::optional<LiveShootingPhotoAttributeMap>& map) const;
  bool matches(const LiveShootingPhotoAttributeMap* map) const;
  // Looks the photo's map up in a shooting's `photoAttributes`.
  bool matches(const std::string& photoID, const PhotoAttributes& photoAttributes) const;

  Choices choices(const UUID& attributeID) const;
  std::size_t selectedCount(const UUID& attributeID) const;

  // Without a value the attribute's entry goes; with one it becomes that value alone.
  void set(const UUID& attributeID, const std::optional<UUID>& valueID);
  // The set cut to its smallest choice; an empty set removes the entry.
  void set(const UUID& attributeID, const Choices& choices);
  // Removes the entry when it is exactly this choice, otherwise makes it this choice alone.
  void toggle(const UUID& attributeID, const LiveShootingAttributeFilterChoice& choice);
  void clear() { constraints.clear(); }
  // Drops entries of attributes the catalog lacks and value choices the attribute no longer has;
  // `unassigned` survives as long as its attribute does.
  void sanitize(const std::vector<LiveShootingAttribute>& catalog);

  // The filter that passes exactly the photos carrying the same values as this map, every attribute of
  // the catalog constrained (a value, or `unassigned`). An empty catalog gives `none`.
  static LiveShootingAttributeBrowseFilter matchingPhoto(
      const std::vector<LiveShootingAttribute>& catalog,
      const std::optional<LiveShootingPhotoAttributeMap>& map);
  // Empty for an empty set, otherwise the set of its smallest choice.
  static Choices singleChoice(const Choices& choices);

  // Canonical text, equal for two filters exactly when they constrain the same attributes with the
  // same non-empty sets: "A=V|B=∅" with attributes in upper-case UUID text order, "all" when nothing
  // is constrained.
  std::string identityKey() const;

  bool operator==(const LiveShootingAttributeBrowseFilter&) const = default;
};

}  // namespace kelmora
