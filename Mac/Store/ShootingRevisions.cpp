/*
 * Numbers the changes of all shootings from one counter that only goes up. Forgetting a revision
 * leaves the counter alone, so a shooting asked about again gets a number not given before, and a
 * reader's old number cannot match it.
 */
#include "Mac/Store/ShootingRevisions.hpp"

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

std::uint64_t ShootingRevisions::currentUnlocked(const UUID& sessionID) {
  // Inserts only when the ID is missing; the 0 is replaced at once, so the first ticket handed out
  // is 1.
  auto [it, created] = revisions_.try_emplace(sessionID, 0);
  if (created) it->second = ++lastTicket_;
  return it->second;
}

std::uint64_t ShootingRevisions::renewUnlocked(const UUID& sessionID) {
  const std::uint64_t ticket = ++lastTicket_;
  revisions_[sessionID] = ticket;
  return ticket;
}

std::uint64_t ShootingRevisions::nextTicketUnlocked() {
  return ++lastTicket_;
}

std::optional<std::uint64_t> ShootingRevisions::storedUnlocked(const UUID& sessionID) const {
  const auto revision = revisions_.find(sessionID);
  if (revision == revisions_.end()) return std::nullopt;
  return revision->second;
}

void ShootingRevisions::forgetUnlocked(const UUID& sessionID) {
  revisions_.erase(sessionID);
}

void ShootingRevisions::forgetAllUnlocked() {
  revisions_.clear();
}

void ShootingRevisions::keepOnlyUnlocked(const std::map<UUID, LiveShootingSession>& held) {
  std::erase_if(revisions_, [&](const auto& entry) { return !held.contains(entry.first); });
}

}  // namespace kelmora
