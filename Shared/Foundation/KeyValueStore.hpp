#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// A persistent store of small typed values under text keys, as the companion keeps its preferences.
// Each value keeps its type: a read of another type finds nothing. Dictionaries are JSON objects whose
// leaves are text, integers or nested objects (the property-list subset the companion writes).
// Implementations decide when values reach the disk; a caller reads back what it wrote at once.
// Thread safety is the implementation's; the companion's own callers use one thread at a time.
class KeyValueStore {
 public:
  using Bytes = std::vector<std::uint8_t>;

  virtual ~KeyValueStore() = default;

  virtual std::optional<std::string> text(std::string_view key) const = 0;
  virtual std::optional<std::int64_t> integer(std::string_view key) const = 0;
  virtual std::optional<Bytes> data(std::string_view key) const = 0;
  // An object, or none when the key holds no object.
  virtual std::optional<nlohmann::json> dictionary(std::string_view key) const = 0;

  virtual void setText(std::string_view key, std::string_view value) = 0;
  virtual void setInteger(std::string_view key, std::int64_t value) = 0;
  virtual void setData(std::string_view key, const Bytes& value) = 0;
  // `value` must be an object; anything else is not stored.
  virtual void setDictionary(std::string_view key, const nlohmann::json& value) = 0;
  virtual void remove(std::string_view key) = 0;
};

}  // namespace kelmora
