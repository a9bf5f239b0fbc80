#pragma once

namespace kelmora {

// The storage alert the receiver publishes and the live panel shows until it is dismissed (then back to
// none). The store never produces one; the receiver sets moveFailed when locating a folder fails.
enum class LiveStorageNotice { none, keptUnknownFiles, moveFailed, deleteUnsafe, deleteUnavailable };

}  // namespace kelmora
