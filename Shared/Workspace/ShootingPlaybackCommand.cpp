/*
 * Converts commands to raw text and back by exact, case-sensitive comparison, so "Play" or an
 * empty text gives none.
 */
#include "Shared/Workspace/ShootingPlaybackCommand.hpp"

namespace kelmora {

std::string_view rawValue(ShootingPlaybackCommand command) {
  return command == ShootingPlaybackCommand::play ? "play" : "pause";
}

std::optional<ShootingPlaybackCommand> playbackCommandFromRaw(std::string_view text) {
  if (text == "play") return ShootingPlaybackCommand::play;
  if (text == "pause") return ShootingPlaybackCommand::pause;
  return std::nullopt;
}

}  // namespace kelmora
