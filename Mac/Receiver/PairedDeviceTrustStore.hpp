#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Keychain/Keychain.hpp"

namespace kelmora {

class Defaults;

// What the computer remembers of the phones it paired: for each device identifier (used unchanged as
// the key, no trimming) its pairing token, which the phone presents in its hello, and its display name.
// A device is paired exactly when it has a token; a name may outlive the token (after an unpair).
//
// Tokens are secrets: the whole token map is one keychain secret (a JSON object of text to text, 0600),
// rewritten at once on every change, never logged. Names live in the user defaults under "pairedNames".
// Tokens written by earlier versions under the user-defaults key "pairedTokens" are taken over into the
// keychain once at load and the defaults entry is removed.
//
// A stored map entry that does not decode (a value that is no text) is skipped on load, never the whole
// map. A token secret that is not a JSON object is copied aside (a second keychain secret,
// "pairedTokens.unreadable-N") before the first write replaces it; a token secret that cannot be read
// at all (an error of the keychain) makes every later token write fail closed, so nothing a user had
// is erased.
//
// Not thread-safe: the receiver calls every member on the main queue.
class PairedDeviceTrustStore {
 public:
  using Map = std::map<std::string, std::string>;

  static constexpr std::string_view tokenService = "app.kelmora.mac.pairing";
  static constexpr std::string_view tokenAccount = "pairedTokens";
  static constexpr std::string_view namesKey = "pairedNames";
  static constexpr std::string_view legacyTokensKey = "pairedTokens";

  // Loads both maps now (no observers run): tokens from `keychain` after the one-time take-over of the
  // legacy defaults entry, names from `defaults` through sanitizedPairedNames (not written back).
  PairedDeviceTrustStore(Keychain keychain, std::shared_ptr<Defaults> defaults);
  // Over Keychain::standard() and Defaults::standard().
  static std::unique_ptr<PairedDeviceTrustStore> standard();

  // Every name trimmed; a blank or transport-endpoint name (an address, "iPhone.local") becomes
  // "iPhone", a user-facing one keeps its stored text unchanged (untrimmed). Keys stay.
  static Map sanitizedPairedNames(const Map& names);

  // ---- tokens
  const Map& pairedTokens() const { return tokens_; }
  bool isPaired(std::string_view deviceID) const;
  std::optional<std::string> token(std::string_view deviceID) const;
  // True when `deviceID` holds a token equal to `token`, compared in constant time. A blank token
  // never matches.
  bool matches(std::string_view deviceID, std::string_view token) const;
  // A fresh token (a random UUID text from the system's CSPRNG), stored for `deviceID` replacing any
  // earlier one, and the whole map written. Returns the token; none, with nothing changed, when the
  // random source fails.
  std::optional<std::string> issueToken(const std::string& deviceID);
  // Stores `token` for `deviceID` (replacing) and writes the map.
  void setToken(const std::string& deviceID, const std::string& token);
  // Removes the token (the device stays named) and writes the map; a device without one writes nothing.
  void removeToken(std::string_view deviceID);
  // Replaces the whole map and writes it.
  void setPairedTokens(Map tokens);
  // False when the last token write failed (the map in memory is ahead of the keychain).
  bool tokensPersisted() const { return tokensPersisted_; }

  // ---- names
  const Map& pairedNames() const { return names_; }
  std::optional<std::string> name(std::string_view deviceID) const;
  // The values of pairedNames sorted ascending: the dashboard's list of paired names.
  std::vector<std::string> pairedDeviceNames() const;
  // Each change of the names (set, remove, replace) writes the whole map to the defaults and then runs
  // `onNamesChanged` (the receiver republishes pairedDeviceNames and rebuilds its folder rows).
  void setName(const std::string& deviceID, const std::string& name);
  void removeName(std::string_view deviceID);
  void setPairedNames(Map names);
  void setOnNamesChanged(std::function<void()> callback) { onNamesChanged_ = std::move(callback); }

  // ---- user actions on the store's own state (the receiver adds the sessions, folders and history)
  // Forget: token and name removed. Unpair by the device itself: token only (removeToken).
  void forget(std::string_view deviceID);
  // Both maps emptied and written.
  void clearAll();

 private:
  void loadTokens();
  void writeTokens();
  void namesDidChange();

  Keychain keychain_;
  std::shared_ptr<Defaults> defaults_;
  Map tokens_;
  Map names_;
  // The raw bytes of a token secret that did not parse, kept aside before the first write.
  std::optional<std::vector<std::uint8_t>> unreadableTokens_;
  bool tokenReadFailed_ = false;
  bool tokensPersisted_ = true;
  std::function<void()> onNamesChanged_;
};

}  // namespace kelmora
