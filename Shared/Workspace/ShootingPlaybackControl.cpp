/*
 * Compares what the player already has with what a new token asks for, separately for item and
 * play state.
 */
#include "Shared/Workspace/ShootingPlaybackControl.hpp"

namespace kelmora {

bool ShootingPlaybackControl::replacesItem(const std::optional<std::string>& currentID,
                                           const std::optional<std::string>& currentPath,
                                           std::string_view nextID, std::string_view nextPath) {
  // An absent ID or path counts as different.
  const bool stays = currentID && *currentID == nextID && currentPath && *currentPath == nextPath;
  return !stays;
}

std::optional<ShootingPlaybackCommand> ShootingPlaybackControl::command(
    std::optional<bool> previousTokenPlaying, bool tokenPlaying) {
  // Without a previous state even a token that is not playing gives a command, pause.
  if (previousTokenPlaying && *previousTokenPlaying == tokenPlaying) return std::nullopt;
  return tokenPlaying ? ShootingPlaybackCommand::play : ShootingPlaybackCommand::pause;
}

}  // namespace kelmora
