#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Json/JsonKeyCoder.hpp"

namespace kelmora {

// A 128-bit identifier. Default construction gives the nil UUID (all zero bits), so records decode
// without drawing random numbers; new identities come from UUID::random(). Ordering is by bytes, which
// matches the order of the upper-case text.
class UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr UUID() = default;
  constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

  // A version-4 identifier from the secure random source. Should the source fail, an identifier that
  // is unique but not unpredictable (clock, process and a counter) is given instead of ending the
  // program: for records, sessions and names only, never for a secret (use drawRandom).
  static UUID random();
  // A version-4 UUID from the secure random source, or none when it fails: for tokens and other secrets.
  static std::optional<UUID> drawRandom();
  // The version-4 UUID of 16 random bytes drawn elsewhere: its version and variant bits are set.
  static UUID version4(Bytes randomBytes);

  // Accepts the canonical 8-4-4-4-12 form in either case (mixed case too); anything else (braces,
  // "urn:uuid:", missing hyphens, surrounding white space) gives nullopt.
  static std::optional<UUID> parse(std::string_view text);

  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
  std::string string() const;
  // "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"
  std::string lowercaseString() const;

  const Bytes& bytes() const { return bytes_; }
  bool isNil() const;

  friend constexpr bool operator==(const UUID&, const UUID&) = default;
  friend constexpr std::strong_ordering operator<=>(const UUID&, const UUID&) = default;

 private:
  Bytes bytes_{};
};

// JSON form: the upper-case string. Decoding accepts either case; other text fails with invalidValue.
void to_json(nlohmann::json& j, const UUID& uuid);
void from_json(const nlohmann::json& j, UUID& uuid);

// As a map key: the upper-case text; either case is read, other text fails with invalidValue.
template <>
struct JsonKeyCoder<UUID> {
  static std::string write(const UUID& key) { return key.string(); }
  static UUID read(const std::string& key);
};

}  // namespace kelmora

template <>
struct std::hash<kelmora::UUID> {
  std::size_t operator()(const kelmora::UUID& uuid) const noexcept;
};
