#pragma once

#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What sharing a newly chosen folder with one phone came to.
struct FolderShareOutcome {
  enum class Kind { shared, alreadyShared, rejected, cancelled };
  Kind kind = Kind::cancelled;
  UUID locationID;
  std::string name;
  bool addedToLibrary = false;
  std::string message;  // why a folder was refused
  friend bool operator==(const FolderShareOutcome&, const FolderShareOutcome&) = default;
};

}  // namespace kelmora
