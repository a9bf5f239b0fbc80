#pragma once

#include <filesystem>
#include <optional>

#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

namespace kelmora {

// On what kind of volume a path lies. `kind` and `facts` may block on a slow or hung mount; code on the
// main queue asks `knownKind`, which never touches the disk. All members are thread-safe.
struct KelmoraLibraryVolume {
  // is-local from statfs (NFS, SMB/CIFS, FUSE, AFS, Ceph, 9P count as network); is-internal and
  // is-removable from the backing block device in /sys (removable flag, or a USB bus in its device
  // path). A volume without a block device (tmpfs, overlay) counts as internal and not removable.
  // Nothing at `path` gives no facts at all.
  static std::optional<VolumeFacts> facts(const std::filesystem::path& path);

  // Asks the file system every time; unknown when nothing is at `path`.
  static KelmoraLibraryVolumeKind kind(const std::filesystem::path& path);
  // `kind` computed at most once per path text per process (the query runs outside the cache lock).
  static KelmoraLibraryVolumeKind cachedKind(const std::filesystem::path& path);
  // Only what `cachedKind` has already learnt for this path text; never queries the file system.
  static std::optional<KelmoraLibraryVolumeKind> knownKind(const std::filesystem::path& path);
};

}  // namespace kelmora
