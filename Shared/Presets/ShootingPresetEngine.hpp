#pragma once

#include <optional>
#include <string>

#include "Shared/Presets/ShootingPreset.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// Pure rules between shootings and presets. Every catalog that passes through is copied with fresh
// attribute and value IDs, so a preset and the shootings made from it never share an identifier. Roles
// and legacy group references are never copied. Any thread; reads the clock and the random source.
struct ShootingPresetEngine {
  // A preset from the shooting's role-free attributes (by sortOrder, renumbered), its white balance
  // normalised, the name trimmed and a blank detail dropped.
  static ShootingPreset makePreset(const LiveShootingSession& session, const std::string& name,
                                   const std::optional<std::string>& detail, const UUID& presetID, Date now);
  // A copy under a new ID and trimmed name; every attribute is kept (without its role).
  static ShootingPreset duplicate(const ShootingPreset& source, const std::string& name, Date now);
  // Replaces the shooting's whole catalog with a copy of the preset's role-free attributes (absent when
  // none), raises attributesCatalogRevision, takes a manual white balance, drops it for as-shot, and
  // stamps updatedAt. Photo assignments are not remapped: apply to new, empty shootings.
  static void apply(const ShootingPreset& preset, LiveShootingSession& session, Date now);
  // A fresh copy: new IDs, values ordered and renumbered from 0, createdAt now, no role, no legacy group.
  static LiveShootingAttribute remappedAttribute(const LiveShootingAttribute& source, std::int64_t sortOrder);
};

}  // namespace kelmora
