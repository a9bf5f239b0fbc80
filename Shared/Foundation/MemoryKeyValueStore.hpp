#pragma once

#include <map>
#include <memory>
#include <string>

#include "Shared/Foundation/KeyValueStore.hpp"

namespace kelmora {

// A key-value store held in memory: for tests and for tools that stand in for the companion. Values
// keep their type, so a value planted under a key with another type reads as absent. Not thread-safe.
class MemoryKeyValueStore final : public KeyValueStore {
 public:
  MemoryKeyValueStore();
  ~MemoryKeyValueStore() override;

  std::optional<std::string> text(std::string_view key) const override;
  std::optional<std::int64_t> integer(std::string_view key) const override;
  std::optional<Bytes> data(std::string_view key) const override;
  std::optional<nlohmann::json> dictionary(std::string_view key) const override;
  void setText(std::string_view key, std::string_view value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
  void setData(std::string_view key, const Bytes& value) override;
  void setDictionary(std::string_view key, const nlohmann::json& value) override;
  void remove(std::string_view key) override;

  bool contains(std::string_view key) const;

 private:
  struct Values;
  std::unique_ptr<Values> values_;
};

}  // namespace kelmora
