#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The browse references handed out on one connection; gone with it. Thread-safe.
class MacSessionBrowseRegistry {
 public:
  struct Ref {
    UUID id;
    UUID rootID;
    std::vector<std::string> relativeComponents;  // empty for a root
    std::vector<std::string> displayNames;        // the root's name first
    friend bool operator==(const Ref&, const Ref&) = default;
  };

  std::optional<Ref> lookup(const UUID& id) const;
  void registerRef(Ref ref);

 private:
  mutable std::mutex lock_;
  std::map<UUID, Ref> refs_;
};

}  // namespace kelmora
