#pragma once

#include <cstddef>

namespace kelmora {

// Removes the temporary files that atomic writes of an earlier run left in this program's own folders
// when it was killed mid-write (FileSystem::removeStaleTemporaries): the config folder (user defaults),
// the data folder and the folders directly inside it (the catalog, ledgers, keychain, presets, the
// shooting library's index), the cache folder and the folders directly inside it. Nothing of this run
// is touched. Call it only once this process is known to be the one running instance: before that, a
// write another instance has in flight looks like a leftover. Blocking (lists the folders).
std::size_t removeLeftoverTemporaries();

}  // namespace kelmora
