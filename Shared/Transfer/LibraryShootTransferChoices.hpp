#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// One shooting the user may copy or move photos into.
struct LibraryShootTransferChoice {
  UUID id;
  std::string name;
  Date createdAt;
  std::int64_t mediaCount = 0;
  bool operator==(const LibraryShootTransferChoice&) const = default;
};

struct LibraryShootTransferChoices {
  // Every shooting but the source, newest createdAt first, equal dates by name in the file manager's
  // order (case-insensitive, digit runs by value). Pure.
  static std::vector<LibraryShootTransferChoice> options(const std::vector<LiveShootingSession>& library,
                                                         const UUID& excluding);
};

}  // namespace kelmora
