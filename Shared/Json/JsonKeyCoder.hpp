#pragma once

#include <string>

namespace kelmora {

// How a map key type maps to an object key: text as it stands. A key type specialises this beside its
// own declaration (UUID does, in Shared/Foundation/UUID.hpp), so every map of it codes the same way
// wherever the map is declared.
template <typename K>
struct JsonKeyCoder;

template <>
struct JsonKeyCoder<std::string> {
  static std::string write(const std::string& key) { return key; }
  static std::string read(const std::string& key) { return key; }
};

}  // namespace kelmora
