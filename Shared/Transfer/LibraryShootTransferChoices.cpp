/*
 * Lists the library's sessions except one as transfer choices, newest first and then by name.
 */
#include "Shared/Transfer/LibraryShootTransferChoices.hpp"

#include <algorithm>

#include "Shared/Text/TextCollator.hpp"

namespace kelmora {

std::vector<LibraryShootTransferChoice> LibraryShootTransferChoices::options(
    const std::vector<LiveShootingSession>& library, const UUID& excluding) {
  std::vector<LibraryShootTransferChoice> choices;
  for (const auto& session : library) {
    if (session.sessionID == excluding) continue;
    choices.push_back({session.sessionID, session.name, session.createdAt,
                       static_cast<std::int64_t>(session.photos.size())});
  }
  // Names compare without regard to case and with digit runs by value, so "Shoot 2" precedes
  // "Shoot 10".
  const TextCollator collator({}, {CollationStrength::accents, true});
  std::stable_sort(choices.begin(), choices.end(), [&](const auto& a, const auto& b) {
    // The swapped operands put later dates first; full ties keep library order.
    if (a.createdAt != b.createdAt) return b.createdAt < a.createdAt;
    return collator.less(a.name, b.name);
  });
  return choices;
}

}  // namespace kelmora
