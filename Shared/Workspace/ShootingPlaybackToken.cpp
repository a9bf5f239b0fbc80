/*
 * Turns a volume kind into a token's storage label; the absent kind is answered before the switch,
 * so "unresolved" stays distinct from a learnt "unknown".
 */
#include "Shared/Workspace/ShootingPlaybackToken.hpp"

namespace kelmora::ShootingPlaybackStorage {

std::string label(std::optional<KelmoraLibraryVolumeKind> knownKind) {
  if (!knownKind) return "unresolved";
  switch (*knownKind) {
    case KelmoraLibraryVolumeKind::local:
      return "local";
    case KelmoraLibraryVolumeKind::external:
      return "external";
    case KelmoraLibraryVolumeKind::network:
      return "network";
    case KelmoraLibraryVolumeKind::unknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace kelmora::ShootingPlaybackStorage
