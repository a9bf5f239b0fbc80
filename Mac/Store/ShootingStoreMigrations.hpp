#pragma once

#include <filesystem>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// The one-time record migrations run when a shooting is loaded from its folder. Each is guarded: when
// the engine would change the shooting's identity (its photo or group IDs) or its result cannot be
// written, the record in hand is replaced by what the file holds. Takes no lock; blocking file work.
namespace ShootingStoreMigrations {

// Brings `session` (read from `container`/shooting.json) to the current form, writing the result back
// into the container; the pre-attribute backup is taken before the attribute migration changes anything.
void applyIfNeeded(LiveShootingSession& session, const std::filesystem::path& container);

}  // namespace ShootingStoreMigrations

}  // namespace kelmora
