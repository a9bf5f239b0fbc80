#pragma once

#include <filesystem>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// The one-time record migrations run when a shooting is loaded from its folder. Each is guarded: when
// the engine would change the shooting's identity (its photo or group IDs) or its result cannot be
// written, the record in hand is replaced by what the file holds; only the repair of the capture values
// keeps its result when it cannot be written. Takes no lock; blocking file work.
namespace ShootingStoreMigrations {

// Brings `session` (read from `container`/shooting.json) to the current form, writing the result back
// into the container: photo versions, then favourites into review marks, then legacy groups into
// attributes (or, once migrated, the repair of the capture values). The pre-attribute backup is taken
// before the attribute migration changes anything. False when `session` holds a change that could not
// be written: the caller holds it as unsaved (ShootingRecordWriter::noteWriteFailedUnlocked), so the
// store's retry writes it.
[[nodiscard]] bool applyIfNeeded(LiveShootingSession& session, const std::filesystem::path& container);

// The same migrations on a shooting shown from its access snapshot while its folder is away: in memory
// only, nothing is written.
void applyInMemory(LiveShootingSession& session);

}  // namespace ShootingStoreMigrations

}  // namespace kelmora
