/*
 * Holds the values in one ordered map from key to a variant of four types: text, integer, bytes
 * and JSON. A setter replaces whatever its key held, type included, and the typed getters all go
 * through Values::get, which copies a value out only when the stored type is the one asked for.
 * Nothing reaches a disk, so the values end with the object.
 */
#include "Shared/Foundation/MemoryKeyValueStore.hpp"

#include <nlohmann/json.hpp>

#include <variant>

namespace kelmora {

struct MemoryKeyValueStore::Values {
  // The transparent comparator lets find and contains take a string_view without building a string
  // first.
  std::map<std::string, std::variant<std::string, std::int64_t, Bytes, nlohmann::json>, std::less<>> map;

  template <class T>
  std::optional<T> get(std::string_view key) const {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    // Types must match exactly, with no conversion: the text "5" read as an integer gives nullopt.
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
  }
};

MemoryKeyValueStore::MemoryKeyValueStore() : values_(std::make_unique<Values>()) {}
// Defined here because unique_ptr can only delete Values where that type is complete.
MemoryKeyValueStore::~MemoryKeyValueStore() = default;

std::optional<std::string> MemoryKeyValueStore::text(std::string_view key) const {
  return values_->get<std::string>(key);
}
std::optional<std::int64_t> MemoryKeyValueStore::integer(std::string_view key) const {
  return values_->get<std::int64_t>(key);
}
std::optional<KeyValueStore::Bytes> MemoryKeyValueStore::data(std::string_view key) const {
  return values_->get<Bytes>(key);
}
std::optional<nlohmann::json> MemoryKeyValueStore::dictionary(std::string_view key) const {
  return values_->get<nlohmann::json>(key);
}
void MemoryKeyValueStore::setText(std::string_view key, std::string_view value) {
  values_->map.insert_or_assign(std::string(key), std::string(value));
}
void MemoryKeyValueStore::setInteger(std::string_view key, std::int64_t value) {
  values_->map.insert_or_assign(std::string(key), value);
}
void MemoryKeyValueStore::setData(std::string_view key, const Bytes& value) {
  values_->map.insert_or_assign(std::string(key), value);
}
void MemoryKeyValueStore::setDictionary(std::string_view key, const nlohmann::json& value) {
  // A value that is no object leaves the key's earlier entry in place.
  if (value.is_object()) values_->map.insert_or_assign(std::string(key), value);
}
void MemoryKeyValueStore::remove(std::string_view key) {
  if (const auto it = values_->map.find(key); it != values_->map.end()) values_->map.erase(it);
}
bool MemoryKeyValueStore::contains(std::string_view key) const {
  return values_->map.contains(key);
}

}  // namespace kelmora
