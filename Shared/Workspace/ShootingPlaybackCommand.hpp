#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// What the player is told when a token's playing state changes. Raw values "play" and "pause".
enum class ShootingPlaybackCommand { play, pause };

std::string_view rawValue(ShootingPlaybackCommand command);
std::optional<ShootingPlaybackCommand> playbackCommandFromRaw(std::string_view text);

}  // namespace kelmora
