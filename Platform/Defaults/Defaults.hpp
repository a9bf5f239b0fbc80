#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Platform/Defaults/DefaultsKey.hpp"
#include "Platform/Defaults/DefaultsObservation.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// User defaults of one domain: typed values kept in "<config folder>/<domain>.json". Each value is
// stored with its type, and a read of another type finds nothing (an integer also reads as a double).
// Reads fall back to registered defaults. Thread-safe.
//
// Writes are coalesced: a change marks the domain dirty; it reaches the disk through flush() (which
// the application calls on exit and which the destructor calls) and, unless `autoFlushDelay` is
// unset, on a background thread that delay after the first unsaved change. The file is written
// atomically with mode 0600. A file that could not be read at load is kept aside (renamed beside
// itself) before the first write replaces it, so nothing a user had is overwritten.
//
// Change callbacks run synchronously on the thread that made the change, after it is visible and with
// no lock held, whenever the value a read of that key would return changes.
class Defaults {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Date = kelmora::Date;
  using ChangeCallback = std::function<void(std::string_view key)>;

  struct Options {
    std::optional<std::chrono::milliseconds> autoFlushDelay = std::chrono::milliseconds(1000);
  };

  static constexpr std::string_view standardDomain = "app.kelmora";

  // The process-wide instance of a domain, loaded from Paths::configDirectory() at first use. Throws
  // std::invalid_argument for a domain that is not a safe file-name component.
  static std::shared_ptr<Defaults> domain(std::string_view name);
  static std::shared_ptr<Defaults> standard() { return domain(standardDomain); }
  // Flushes and forgets every process-wide domain, so the next domain() call loads afresh from the
  // config folder of that moment (tests call it when their sandbox begins and ends). Holders of an
  // old instance keep a working object that is no longer shared.
  static void closeAllDomains();

  // An instance over `file`, loaded now. Two instances over one file do not see each other's changes.
  Defaults(std::string domain, std::filesystem::path file, Options options);
  Defaults(std::string domain, std::filesystem::path file)
      : Defaults(std::move(domain), std::move(file), Options()) {}
  ~Defaults();
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  const std::string& domainName() const;
  const std::filesystem::path& file() const;

  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<Bytes> data(std::string_view key) const;
  std::optional<Date> date(std::string_view key) const;
  std::optional<nlohmann::json> array(std::string_view key) const;
  std::optional<nlohmann::json> dictionary(std::string_view key) const;
  std::optional<nlohmann::json> jsonValue(std::string_view key) const;
  // True when the key has a stored or registered value of any type.
  bool contains(std::string_view key) const;

  void setBool(std::string_view key, bool value);
  void setInteger(std::string_view key, std::int64_t value);
  // Refuses (returns false, changes nothing) a non-finite value.
  bool setDouble(std::string_view key, double value);
  void setString(std::string_view key, std::string_view value);
  void setData(std::string_view key, const Bytes& value);
  void setDate(std::string_view key, Date value);
  // Refuse values of the wrong JSON kind and values holding non-finite numbers.
  bool setArray(std::string_view key, const nlohmann::json& value);
  bool setDictionary(std::string_view key, const nlohmann::json& value);
  bool setJson(std::string_view key, const nlohmann::json& value);
  void remove(std::string_view key);

  // Registered defaults answer reads of keys without a stored value; they are never written to disk.
  // The untyped form maps JSON kinds: booleans, integers, floating numbers, strings, arrays, objects.
  void registerDefaults(const nlohmann::json& dictionary);
  template <class... T>
  void registerDefaults(const DefaultsKey<T>&... keys) {
    (registerTyped(keys.name, keys.defaultValue), ...);
  }

  // Typed keys: the stored value, else the registered one, else the key's default.
  template <class T>
  T get(const DefaultsKey<T>& key) const {
    if (auto v = read<T>(key.name)) return std::move(*v);
    return key.defaultValue;
  }
  template <class T>
  void set(const DefaultsKey<T>& key, const std::type_identity_t<T>& value) {
    registerOrSet(key.name, value, false);
  }

  [[nodiscard]] DefaultsObservation observe(std::string key, ChangeCallback onChange);

  // Writes unsaved changes now. Fails when the file cannot be written (the changes stay unsaved and a
  // later flush tries again) or when an unreadable file could not be kept aside.
  [[nodiscard]] std::expected<void, FileSystemError> flush();
  bool hasUnsavedChanges() const;

 private:
  struct State;

  template <class T>
  std::optional<T> read(std::string_view key) const {
    if constexpr (std::is_same_v<T, bool>) {
      return boolValue(key);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return integer(key);
    } else if constexpr (std::is_same_v<T, double>) {
      return doubleValue(key);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return string(key);
    } else if constexpr (std::is_same_v<T, Bytes>) {
      return data(key);
    } else if constexpr (std::is_same_v<T, Date>) {
      return date(key);
    } else {
      static_assert(std::is_same_v<T, nlohmann::json>, "unsupported DefaultsKey type");
      return jsonValue(key);
    }
  }

  template <class T>
  void registerTyped(std::string_view key, const T& value) {
    registerOrSet(key, value, true);
  }

  void registerOrSet(std::string_view key, bool value, bool registration);
  void registerOrSet(std::string_view key, std::int64_t value, bool registration);
  void registerOrSet(std::string_view key, double value, bool registration);
  void registerOrSet(std::string_view key, const std::string& value, bool registration);
  void registerOrSet(std::string_view key, const Bytes& value, bool registration);
  void registerOrSet(std::string_view key, Date value, bool registration);
  void registerOrSet(std::string_view key, const nlohmann::json& value, bool registration);

  // Stores (or with null removes) one tagged entry and tells the key's observers when what a read
  // returns changed.
  void apply(std::string_view key, const nlohmann::json* entry, bool registration);

  std::shared_ptr<State> state_;
};

}  // namespace kelmora
