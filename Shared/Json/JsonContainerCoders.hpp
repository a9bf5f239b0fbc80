#pragma once

// JsonCoder specialisations for fixed arrays, sets and maps; map keys go through JsonKeyCoder.

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonKeyCoder.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kelmora {

namespace json_detail {
template <typename Map>
void readMap(const nlohmann::json& j, Map& out) {
  using Key = typename Map::key_type;
  using Value = typename Map::mapped_type;
  if (!j.is_object()) throwWrongKind(j, "an object");
  out.clear();
  for (const auto& [text, element] : j.items()) {
    Key key = JsonKeyCoder<Key>::read(text);
    Value value{};
    readMember(element, text, value);
    // The object's keys come in order, which for text keys is the map's own: each goes in at the end
    // without a search from the root (a shooting's per-photo maps hold tens of thousands of keys).
    const auto count = out.size();
    out.emplace_hint(out.end(), std::move(key), std::move(value));
    // Keys that differ only in spelling ("a…" and "A…" for one UUID) would silently drop a value.
    if (out.size() == count) throw JsonDecodeError(JsonErrorKind::invalidValue, "duplicate key", text);
  }
}
template <typename Map>
void writeMap(nlohmann::json& j, const Map& values) {
  j = nlohmann::json::object();
  for (const auto& [key, value] : values) {
    std::string text = JsonKeyCoder<typename Map::key_type>::write(key);
    writeMember(j[text], text, value);
  }
}
template <typename Set>
void readSet(const nlohmann::json& j, Set& out) {
  if (!j.is_array()) throwWrongKind(j, "an array");
  out.clear();
  std::size_t index = 0;
  for (const auto& element : j) {
    typename Set::value_type value{};
    readElement(element, index++, value);
    out.insert(std::move(value));
  }
}
template <typename Set>
void writeSet(nlohmann::json& j, const Set& values) {
  j = nlohmann::json::array();
  auto& array = j.get_ref<nlohmann::json::array_t&>();
  array.reserve(values.size());
  std::size_t index = 0;
  for (const auto& value : values) writeElement(array.emplace_back(), index++, value);
}
}  // namespace json_detail

// A fixed-size array must have exactly N elements.
template <typename T, std::size_t N>
struct JsonCoder<std::array<T, N>> {
  static void read(const nlohmann::json& j, std::array<T, N>& out) {
    if (!j.is_array()) json_detail::throwWrongKind(j, "an array");
    if (j.size() != N) {
      throw JsonDecodeError(JsonErrorKind::invalidValue, "expected " + std::to_string(N) + " elements");
    }
    for (std::size_t i = 0; i < N; ++i) json_detail::readElement(j[i], i, out[i]);
  }
  static void write(nlohmann::json& j, const std::array<T, N>& values) {
    j = nlohmann::json::array();
    auto& array = j.get_ref<nlohmann::json::array_t&>();
    for (std::size_t i = 0; i < N; ++i) json_detail::writeElement(array.emplace_back(), i, values[i]);
  }
};

// Sets are arrays (an unordered set in its own order; the writer sorts only object keys). Duplicates in
// the input collapse.
template <typename T, typename C, typename A>
struct JsonCoder<std::set<T, C, A>> {
  static void read(const nlohmann::json& j, std::set<T, C, A>& out) { json_detail::readSet(j, out); }
  static void write(nlohmann::json& j, const std::set<T, C, A>& values) { json_detail::writeSet(j, values); }
};

template <typename T, typename H, typename E, typename A>
struct JsonCoder<std::unordered_set<T, H, E, A>> {
  static void read(const nlohmann::json& j, std::unordered_set<T, H, E, A>& out) {
    json_detail::readSet(j, out);
  }
  static void write(nlohmann::json& j, const std::unordered_set<T, H, E, A>& values) {
    json_detail::writeSet(j, values);
  }
};

// Maps are objects; keys go through JsonKeyCoder.
template <typename K, typename T, typename C, typename A>
struct JsonCoder<std::map<K, T, C, A>> {
  static void read(const nlohmann::json& j, std::map<K, T, C, A>& out) { json_detail::readMap(j, out); }
  static void write(nlohmann::json& j, const std::map<K, T, C, A>& values) {
    json_detail::writeMap(j, values);
  }
};

template <typename K, typename T, typename H, typename E, typename A>
struct JsonCoder<std::unordered_map<K, T, H, E, A>> {
  static void read(const nlohmann::json& j, std::unordered_map<K, T, H, E, A>& out) {
    json_detail::readMap(j, out);
  }
  static void write(nlohmann::json& j, const std::unordered_map<K, T, H, E, A>& values) {
    json_detail::writeMap(j, values);
  }
};

}  // namespace kelmora
