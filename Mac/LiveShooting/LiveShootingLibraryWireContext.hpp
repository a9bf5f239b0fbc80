#pragma once

#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What the phones are told about the active library in every shooting state message (kind 31). The
// receiver builds it from the library catalog and the library's manifest.
struct LiveShootingLibraryWireContext {
  std::optional<UUID> libraryID;  // absent when the computer knows no library ID
  std::optional<std::string> displayName;
  bool isLocalDefault = true;

  friend bool operator==(const LiveShootingLibraryWireContext&,
                         const LiveShootingLibraryWireContext&) = default;
};

}  // namespace kelmora
