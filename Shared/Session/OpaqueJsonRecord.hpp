#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace kelmora {

// A JSON object kept as it was read, for records whose own type is not part of this build yet. It is
// written back unchanged (as compact text with sorted keys), so nothing in it is lost on the way.
struct OpaqueJsonRecord {
  std::string compactText = "{}";

  bool operator==(const OpaqueJsonRecord&) const = default;
};

// Decoding accepts any JSON object and fails on every other kind.
void to_json(nlohmann::json& j, const OpaqueJsonRecord& record);
void from_json(const nlohmann::json& j, OpaqueJsonRecord& record);

}  // namespace kelmora
