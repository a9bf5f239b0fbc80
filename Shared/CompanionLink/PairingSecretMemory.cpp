/*
 * Writes a pairing's token and fingerprint into the in-memory record and reports which of the two
 * are held for a computer.
 */
#include "Shared/CompanionLink/PairingSecretMemory.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::PairingPersistence {

bool commit(std::string_view macID, std::string_view token,
            const std::optional<std::vector<std::uint8_t>>& fingerprint, PairingSecretMemory& memory) {
  const std::string id = trimmingWhitespaceAndNewlines(macID);
  const std::string trimmedToken = trimmingWhitespaceAndNewlines(token);
  // Checked before the first write, so a blank ID or token leaves an earlier pairing untouched.
  if (id.empty() || trimmedToken.empty()) return false;
  memory.tokens[id] = trimmedToken;
  const bool storesFingerprint = fingerprint && !fingerprint->empty();
  if (storesFingerprint) memory.fingerprints[id] = *fingerprint;

  // Reads both entries back, so true means the record holds exactly these values.
  const auto held = memory.tokens.find(id);
  if (held == memory.tokens.end() || held->second != trimmedToken) return false;
  if (storesFingerprint) {
    const auto stored = memory.fingerprints.find(id);
    if (stored == memory.fingerprints.end() || stored->second != *fingerprint) return false;
  }
  return true;
}

Restored restore(std::string_view macID, const PairingSecretMemory& memory) {
  const std::string id(macID);
  const auto token = memory.tokens.find(id);
  // Uses find because operator[] would insert an empty entry and cannot be called on a const map.
  const auto fingerprint = memory.fingerprints.find(id);
  return {token != memory.tokens.end() && !token->second.empty(),
          fingerprint != memory.fingerprints.end() && !fingerprint->second.empty()};
}

}  // namespace kelmora::PairingPersistence
