#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// How a live shooting's filmstrip is grouped: by one attribute, by the first attribute that splits
// the photos (`automatic`), or not at all. Stored per shooting as "auto", "none" or the attribute's
// UUID text.
struct FilmstripGroupingMode {
  enum class Kind { attribute, automatic, none };
  Kind kind = Kind::automatic;
  UUID attributeID;  // meaningful only for `attribute`

  static FilmstripGroupingMode automatic() { return {Kind::automatic, {}}; }
  static FilmstripGroupingMode none() { return {Kind::none, {}}; }
  static FilmstripGroupingMode attribute(const UUID& id) { return {Kind::attribute, id}; }

  // No text or "auto": automatic; "none": none; a UUID text: that attribute; anything else: automatic.
  static FilmstripGroupingMode fromStorageValue(const std::optional<std::string_view>& text);
  std::string storageValue() const;

  friend bool operator==(const FilmstripGroupingMode& a, const FilmstripGroupingMode& b) {
    return a.kind == b.kind && (a.kind != Kind::attribute || a.attributeID == b.attributeID);
  }
};

}  // namespace kelmora
