/*
 * Reads the peer's id and display name out of whichever transfer state is current, giving none
 * when idle.
 */
#include "Shared/SendWire/IPhonePeerTestState.hpp"

#include <type_traits>

namespace kelmora {

std::optional<std::string> IPhonePeerTestState::peerID() const {
  return std::visit(
      [](const auto& state) -> std::optional<std::string> {
        // Idle has no such member, so the choice must be made at compile time; an ordinary if
        // would not compile for it.
        if constexpr (std::is_same_v<std::decay_t<decltype(state)>, Idle>) {
          return std::nullopt;
        } else {
          return state.peerID;
        }
      },
      value);
}

std::optional<std::string> IPhonePeerTestState::displayName() const {
  return std::visit(
      [](const auto& state) -> std::optional<std::string> {
        if constexpr (std::is_same_v<std::decay_t<decltype(state)>, Idle>) {
          return std::nullopt;
        } else {
          return state.displayName;
        }
      },
      value);
}

}  // namespace kelmora
