#pragma once

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The sidebar's selection: a section row, or one recent shooting by its session identifier. Derived from
// the window's mode and opened shooting each time it is read; never stored.
struct MacMainSidebarSelection {
  enum class Row { shootings, receive, send, imageConvert, recentShooting };
  Row row = Row::receive;
  UUID recentShootingID;  // meaningful for `recentShooting` only

  static MacMainSidebarSelection section(Row row) { return {row, UUID()}; }
  static MacMainSidebarSelection recent(const UUID& id) { return {Row::recentShooting, id}; }
  bool operator==(const MacMainSidebarSelection&) const = default;
};

}  // namespace kelmora
