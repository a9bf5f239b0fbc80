#pragma once

#include <memory>

#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Foundation/KeyValueStore.hpp"

namespace kelmora {

// The shared code's key-value store over one defaults domain: text, integers, data and dictionaries map
// to the domain's string, integer, data and dictionary types, so a value of another type reads as
// absent. Writes reach the file as the domain flushes them. Thread-safe as Defaults is.
class DefaultsKeyValueStore final : public KeyValueStore {
 public:
  explicit DefaultsKeyValueStore(std::shared_ptr<Defaults> defaults) : defaults_(std::move(defaults)) {}

  std::optional<std::string> text(std::string_view key) const override;
  std::optional<std::int64_t> integer(std::string_view key) const override;
  std::optional<Bytes> data(std::string_view key) const override;
  std::optional<nlohmann::json> dictionary(std::string_view key) const override;
  void setText(std::string_view key, std::string_view value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
  void setData(std::string_view key, const Bytes& value) override;
  void setDictionary(std::string_view key, const nlohmann::json& value) override;
  void remove(std::string_view key) override;

  Defaults& defaults() const { return *defaults_; }

 private:
  std::shared_ptr<Defaults> defaults_;
};

}  // namespace kelmora
