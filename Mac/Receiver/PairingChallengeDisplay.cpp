/*
 * Picks the one pairing code to show by first narrowing the sessions to active pairings, then
 * applying the preference, then the single-candidate rule.
 */
#include "Mac/Receiver/PairingChallengeDisplay.hpp"

namespace kelmora::PairingChallengeDisplay {
namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& sas) {
  if (!sas || sas->empty()) return std::nullopt;
  return sas;
}

}  // namespace

std::optional<std::string> visibleCode(const std::vector<PairingChallengeCandidate>& sessions,
                                       const std::optional<std::string>& preferredSessionID) {
  std::vector<const PairingChallengeCandidate*> active;
  for (const auto& candidate : sessions) {
    if (candidate.isActivePairing) active.push_back(&candidate);
  }
  if (preferredSessionID) {
    for (const auto* candidate : active) {
      // A preferred active session without a code ends the search with none; only a preferred
      // session that is not among the active ones falls through to the rule below.
      if (candidate->id == *preferredSessionID) return nonEmpty(candidate->sas);
    }
  }
  if (active.size() == 1) return nonEmpty(active.front()->sas);
  return std::nullopt;
}

}  // namespace kelmora::PairingChallengeDisplay
