/*
 * Passes each call on to the shared Defaults object, so locking, type checks, change callbacks and
 * delayed writes happen there and this class adds no state of its own.
 */
#include "Platform/Defaults/DefaultsKeyValueStore.hpp"

#include <nlohmann/json.hpp>

namespace kelmora {

std::optional<std::string> DefaultsKeyValueStore::text(std::string_view key) const {
  return defaults_->string(key);
}
std::optional<std::int64_t> DefaultsKeyValueStore::integer(std::string_view key) const {
  return defaults_->integer(key);
}
std::optional<KeyValueStore::Bytes> DefaultsKeyValueStore::data(std::string_view key) const {
  return defaults_->data(key);
}
std::optional<nlohmann::json> DefaultsKeyValueStore::dictionary(std::string_view key) const {
  return defaults_->dictionary(key);
}
void DefaultsKeyValueStore::setText(std::string_view key, std::string_view value) {
  defaults_->setString(key, value);
}
void DefaultsKeyValueStore::setInteger(std::string_view key, std::int64_t value) {
  defaults_->setInteger(key, value);
}
void DefaultsKeyValueStore::setData(std::string_view key, const Bytes& value) {
  defaults_->setData(key, value);
}
void DefaultsKeyValueStore::setDictionary(std::string_view key, const nlohmann::json& value) {
  // A value that is not an object, or that holds a non-finite number, is refused and the previous
  // entry stays; the interface returns nothing, so the result ends here.
  defaults_->setDictionary(key, value);
}
void DefaultsKeyValueStore::remove(std::string_view key) {
  defaults_->remove(key);
}

}  // namespace kelmora
