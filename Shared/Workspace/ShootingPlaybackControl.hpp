#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Workspace/ShootingPlaybackCommand.hpp"

namespace kelmora {

// How the player follows a new token. Pure.
namespace ShootingPlaybackControl {

// False only when the current item is the same asset from the same file path: then the player stays and
// only its play state follows the token. No current item, another asset or another file makes a new
// item and player.
bool replacesItem(const std::optional<std::string>& currentID, const std::optional<std::string>& currentPath,
                  std::string_view nextID, std::string_view nextPath);

// play or pause when no playing state was applied yet or the token's differs from it; none when they
// are equal.
std::optional<ShootingPlaybackCommand> command(std::optional<bool> previousTokenPlaying, bool tokenPlaying);

}  // namespace ShootingPlaybackControl

}  // namespace kelmora
