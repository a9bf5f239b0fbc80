#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// What the phone remembers per computer after pairing: the token the computer issued (the phone's
// credential towards it) and the fingerprint of the computer's identity. Tokens are secrets: this
// record has deliberately no JSON or preferences form and no printing; its owner keeps it in the
// platform's secure store and never writes a token to a log.
struct PairingSecretMemory {
  std::map<std::string, std::string> tokens;                      // computer ID -> token
  std::map<std::string, std::vector<std::uint8_t>> fingerprints;  // computer ID -> identity fingerprint
  friend bool operator==(const PairingSecretMemory&, const PairingSecretMemory&) = default;
};

// What may arrive while a pairing prompt is up.
enum class PairingUINoise { idle, browsing, connecting, other };

namespace PairingFlowPolicy {

// No new connection attempt while a pairing flow runs over a ready relay.
inline bool mayBeginConnectAttempt(bool isPairingFlowActive, bool relayReady) {
  return !(isPairingFlowActive && relayReady);
}
// Idle, browsing and connecting events are dropped while pairing is needed, unless the user is confirming.
inline bool swallowsEventWhileNeedsPairing(bool isConfirmingPairing, PairingUINoise event) {
  return !isConfirmingPairing && event != PairingUINoise::other;
}
// Only a computer that does not ask, with a token remembered, skips code entry.
inline bool shouldEnterCodeEntry(bool macRequiresPairing, bool localTokenPresent) {
  return macRequiresPairing || !localTokenPresent;
}

}  // namespace PairingFlowPolicy

namespace PairingPersistence {

struct Restored {
  bool token = false;
  bool fingerprint = false;
  friend bool operator==(const Restored&, const Restored&) = default;
};

// Stores the trimmed token under the trimmed computer ID; a present, non-empty fingerprint replaces the
// stored one, an absent or empty one keeps it. False (nothing stored) for a blank ID or token, or when
// the memory does not read back what was stored.
bool commit(std::string_view macID, std::string_view token,
            const std::optional<std::vector<std::uint8_t>>& fingerprint, PairingSecretMemory& memory);
// `macID` as given (not trimmed): whether a non-empty token and fingerprint are held.
Restored restore(std::string_view macID, const PairingSecretMemory& memory);

}  // namespace PairingPersistence

}  // namespace kelmora
