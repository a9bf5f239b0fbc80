/*
 * Keeps two maps in memory, tokens and names, and saves a map whole after a change to it. Token
 * changes go through writeTokens, which obeys what loadTokens found at construction: a failed
 * keychain read blocks writing, and bytes that did not parse must first be copied aside. Name
 * changes go through namesDidChange, which saves to the defaults and then runs the observer.
 * Memory changes before storage does, so after a failed token write lookups already answer from
 * the new map, and tokensPersisted() reports the difference.
 */
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ConstantTime.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

const Logger& trustLog() {
  static const Logger log("app.kelmora.mac", "TrustStore");
  return log;
}

// The text entries of a JSON object; entries of any other kind are skipped and counted.
PairedDeviceTrustStore::Map textEntries(const nlohmann::json& object, std::size_t& skipped) {
  PairedDeviceTrustStore::Map map;
  // Reset here, so the count covers this call alone; a value that is no object gives an empty map
  // and a count of 0.
  skipped = 0;
  if (!object.is_object()) return map;
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) {
      map.emplace(key, value.get<std::string>());
    } else {
      ++skipped;
    }
  }
  return map;
}

nlohmann::json jsonObject(const PairedDeviceTrustStore::Map& map) {
  // Starting from an explicit object makes an empty map come out as an object, not as null, which
  // loadTokens would take for an unreadable map after clearAll.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return object;
}

}  // namespace

PairedDeviceTrustStore::PairedDeviceTrustStore(Keychain keychain, std::shared_ptr<Defaults> defaults)
    : keychain_(std::move(keychain)), defaults_(std::move(defaults)) {
  // Has to run before the take-over below: emplace lets the keychain's token win only if it is
  // already in the map, and writeTokens depends on the flags set here.
  loadTokens();

  if (defaults_->contains(legacyTokensKey)) {
    std::size_t skipped = 0;
    const auto legacy = defaults_->dictionary(legacyTokensKey);
    const Map entries = legacy ? textEntries(*legacy, skipped) : Map{};
    bool added = false;
    // With A=1 in the keychain and A=0, B=2 in the old entry, A stays 1 and only B is added. The
    // emplace stands left of the ||, so it still runs for later entries once `added` is true.
    for (const auto& [deviceID, token] : entries) {
      // A token the keychain holds already is newer than the one an earlier version left behind.
      added = tokens_.emplace(deviceID, token).second || added;
    }
    if (added) writeTokens();
    // The old entry goes only once its tokens are safe in the keychain.
    if (!added || tokensPersisted_) {
      defaults_->remove(legacyTokensKey);
      trustLog().notice("TRUST legacy tokens taken over",
                        {logPublic("count", static_cast<std::int64_t>(entries.size())),
                         logPublic("skipped", static_cast<std::int64_t>(skipped))});
    }
  }

  std::size_t skipped = 0;
  if (const auto stored = defaults_->dictionary(namesKey)) {
    names_ = sanitizedPairedNames(textEntries(*stored, skipped));
  }
  if (skipped > 0) {
    trustLog().error("TRUST names entries skipped", {logPublic("count", static_cast<std::int64_t>(skipped))});
  }
}

std::unique_ptr<PairedDeviceTrustStore> PairedDeviceTrustStore::standard() {
  return std::make_unique<PairedDeviceTrustStore>(Keychain::standard(), Defaults::standard());
}

PairedDeviceTrustStore::Map PairedDeviceTrustStore::sanitizedPairedNames(const Map& names) {
  Map result;
  for (const auto& [deviceID, name] : names) {
    const auto trimmed = trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty() || DeviceDisplayName::isTransportEndpointName(trimmed)) {
      result.emplace(deviceID, std::string(DeviceDisplayName::defaultName));
    } else {
      result.emplace(deviceID, name);
    }
  }
  return result;
}

// The outer result tells whether the keychain could be read, the inner optional whether a secret
// exists. These cases stay apart because each one allows something different at the next write.
void PairedDeviceTrustStore::loadTokens() {
  auto stored = keychain_.secret(tokenService, tokenAccount);
  if (!stored) {
    tokenReadFailed_ = true;
    tokensPersisted_ = false;
    trustLog().error("TRUST token map unreadable", {logPublic("error", toString(stored.error()))});
    return;
  }
  // No secret yet is a normal start: the map stays empty and later writes are allowed.
  if (!stored->has_value()) return;
  const auto& bytes = **stored;
  auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed || !parsed->is_object()) {
    // tokens_ stays empty here, so these bytes are the only trace in memory of what was stored;
    // writeTokens saves them before replacing the secret.
    unreadableTokens_ = bytes;
    trustLog().error("TRUST token map does not decode; kept aside at the next write");
    return;
  }
  std::size_t skipped = 0;
  tokens_ = textEntries(*parsed, skipped);
  if (skipped > 0) {
    trustLog().error("TRUST token entries skipped", {logPublic("count", static_cast<std::int64_t>(skipped))});
  }
}

void PairedDeviceTrustStore::writeTokens() {
  // Nothing clears this flag, so after a failed load token changes live in memory only for as long
  // as this object exists.
  if (tokenReadFailed_) {
    // What the keychain holds could not be read; writing would erase pairings we never saw.
    tokensPersisted_ = false;
    trustLog().error("TRUST token map not written: stored map unreadable");
    return;
  }
  if (unreadableTokens_) {
    bool keptAside = false;
    // Looks for the first free account: if "-1" is taken and "-2" is not, the copy goes to "-2".
    // With all 100 taken, the token map is not written.
    for (int n = 1; n <= 100 && !keptAside; ++n) {
      const std::string account = std::string(tokenAccount) + ".unreadable-" + std::to_string(n);
      auto existing = keychain_.secret(tokenService, account);
      // A failed read does not show that the slot is free, so the search stops instead of risking
      // an earlier copy.
      if (!existing) break;
      if (existing->has_value()) continue;
      keptAside = keychain_.setSecret(tokenService, account, *unreadableTokens_).has_value();
      if (!keptAside) break;
    }
    if (!keptAside) {
      tokensPersisted_ = false;
      trustLog().error("TRUST token map not written: unreadable map could not be kept aside");
      return;
    }
    // Reached only once the copy is stored, so later writes don't make another. After a failed
    // copy the bytes stay, and the next write tries again.
    unreadableTokens_.reset();
  }
  const auto text = writeJsonText(jsonObject(tokens_));
  if (!text) {
    tokensPersisted_ = false;
    return;
  }
  const std::vector<std::uint8_t> bytes(text->begin(), text->end());
  auto written = keychain_.setSecret(tokenService, tokenAccount, bytes);
  // Set on success too, so a later good write clears an earlier failure; as the map is written
  // whole, it also carries the changes the failed write missed.
  tokensPersisted_ = written.has_value();
  if (!written)
    trustLog().error("TRUST token map not written", {logPublic("error", toString(written.error()))});
}

bool PairedDeviceTrustStore::isPaired(std::string_view deviceID) const {
  return tokens_.find(std::string(deviceID)) != tokens_.end();
}

std::optional<std::string> PairedDeviceTrustStore::token(std::string_view deviceID) const {
  const auto it = tokens_.find(std::string(deviceID));
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

bool PairedDeviceTrustStore::matches(std::string_view deviceID, std::string_view token) const {
  // Trimming serves this test only; the comparison below uses the text as given, so " abc" does
  // not match "abc". setToken takes any text, so without this line a stored empty token would
  // match an empty one.
  if (trimmingWhitespaceAndNewlines(token).empty()) return false;
  const auto it = tokens_.find(std::string(deviceID));
  if (it == tokens_.end()) return false;
  return constantTimeEquals(std::string_view(it->second), token);
}

std::optional<std::string> PairedDeviceTrustStore::issueToken(const std::string& deviceID) {
  const auto drawn = UUID::drawRandom();
  // Leaving before setToken keeps the device's earlier token valid.
  if (!drawn) return std::nullopt;
  auto fresh = drawn->string();
  setToken(deviceID, fresh);
  return fresh;
}

void PairedDeviceTrustStore::setToken(const std::string& deviceID, const std::string& token) {
  tokens_[deviceID] = token;
  writeTokens();
}

void PairedDeviceTrustStore::removeToken(std::string_view deviceID) {
  const auto it = tokens_.find(std::string(deviceID));
  if (it == tokens_.end()) return;
  tokens_.erase(it);
  writeTokens();
}

void PairedDeviceTrustStore::setPairedTokens(Map tokens) {
  tokens_ = std::move(tokens);
  writeTokens();
}

std::optional<std::string> PairedDeviceTrustStore::name(std::string_view deviceID) const {
  const auto it = names_.find(std::string(deviceID));
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> PairedDeviceTrustStore::pairedDeviceNames() const {
  std::vector<std::string> names;
  names.reserve(names_.size());
  for (const auto& entry : names_) names.push_back(entry.second);
  std::sort(names.begin(), names.end());
  return names;
}

void PairedDeviceTrustStore::setName(const std::string& deviceID, const std::string& name) {
  names_[deviceID] = name;
  namesDidChange();
}

// Unlike removeToken, this saves and notifies even when the device had no name.
void PairedDeviceTrustStore::removeName(std::string_view deviceID) {
  names_.erase(std::string(deviceID));
  namesDidChange();
}

void PairedDeviceTrustStore::setPairedNames(Map names) {
  names_ = std::move(names);
  namesDidChange();
}

// The observer runs synchronously and last, so it reads the new names from both memory and the
// defaults.
void PairedDeviceTrustStore::namesDidChange() {
  defaults_->setDictionary(namesKey, jsonObject(names_));
  if (onNamesChanged_) onNamesChanged_();
}

// `deviceID` must view text outside the two maps: erasing an entry frees its key, and the
// identifier is read again afterwards. The token goes first, so the names observer already finds
// the device unpaired.
void PairedDeviceTrustStore::forget(std::string_view deviceID) {
  if (deviceID.empty()) return;
  removeToken(deviceID);
  removeName(deviceID);
  // A forgotten phone is a stranger again: its next send pins whatever key it presents then.
  (void)IPhonePeerKeyPins(keychain_).forget(deviceID);
}

// The maps are the list of devices whose pins must go, so they are walked before being emptied.
// Both are needed, since a device may have a name without a token or a token without a name.
void PairedDeviceTrustStore::clearAll() {
  for (const auto& [deviceID, name] : names_) (void)IPhonePeerKeyPins(keychain_).forget(deviceID);
  for (const auto& [deviceID, token] : tokens_) (void)IPhonePeerKeyPins(keychain_).forget(deviceID);
  setPairedTokens({});
  setPairedNames({});
}

}  // namespace kelmora
