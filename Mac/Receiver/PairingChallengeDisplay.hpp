#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// One session as the rule that picks the shown pairing code sees it.
struct PairingChallengeCandidate {
  std::string id;  // the session id's text form
  std::optional<std::string> sas;
  bool isActivePairing = false;

  friend bool operator==(const PairingChallengeCandidate&, const PairingChallengeCandidate&) = default;
};

// Which pairing code the computer shows, pure: the preferred session's code when it is an active
// pairing, else the code of the one active pairing; none when there are none or several (showing one of
// several would let the wrong phone be paired).
namespace PairingChallengeDisplay {
std::optional<std::string> visibleCode(const std::vector<PairingChallengeCandidate>& sessions,
                                       const std::optional<std::string>& preferredSessionID);
}  // namespace PairingChallengeDisplay

}  // namespace kelmora
