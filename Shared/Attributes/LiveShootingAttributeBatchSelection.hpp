#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <optional>
#include <vector>

namespace kelmora {

// Which value a set of selected photos carries for one attribute, for the assignment control.
struct LiveShootingAttributeBatchSelection {
  enum class Kind {
    uniform,  // all carry `valueID`; none means none of them carries a value
    empty,    // there were no photos
    mixed,    // the photos do not all carry the same value
  };

  Kind kind = Kind::empty;
  std::optional<UUID> valueID;  // `uniform` only

  // One entry per selected photo: the value it carries for the attribute, or none.
  static LiveShootingAttributeBatchSelection resolve(const std::vector<std::optional<UUID>>& values);

  bool operator==(const LiveShootingAttributeBatchSelection&) const = default;
};

}  // namespace kelmora
