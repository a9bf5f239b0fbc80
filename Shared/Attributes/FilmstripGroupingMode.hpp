#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// How the filmstrip groups a shooting's photos. Kept per shooting by the workspace under the defaults
// key `storageKey`, as a map from the shooting's upper-case UUID text to `storageValue()`.
struct FilmstripGroupingMode {
  enum class Kind { attribute, automatic, none };

  static constexpr std::string_view storageKey = "shooting.filmstrip.grouping.v1";

  Kind kind = Kind::automatic;
  UUID attributeID;  // meaningful only for `attribute`

  static FilmstripGroupingMode attribute(const UUID& id) { return {Kind::attribute, id}; }
  static FilmstripGroupingMode automatic() { return {Kind::automatic, {}}; }
  static FilmstripGroupingMode none() { return {Kind::none, {}}; }

  // "auto", "none", or the attribute's upper-case UUID text.
  std::string storageValue() const;
  // Never fails: absent or unreadable text gives `automatic`; "auto" and "none" match exactly.
  static FilmstripGroupingMode fromStorageValue(const std::optional<std::string_view>& text);

  friend bool operator==(const FilmstripGroupingMode& a, const FilmstripGroupingMode& b) {
    return a.kind == b.kind && (a.kind != Kind::attribute || a.attributeID == b.attributeID);
  }
};

}  // namespace kelmora
