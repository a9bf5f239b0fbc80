/*
 * Sorts a volume into a kind from up to three optional facts, and answers three policy questions
 * from that kind. All three policies share isSlow, so a change there changes them together.
 */
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(KelmoraLibraryVolumeKind, kKelmoraLibraryVolumeKindNames)

KelmoraLibraryVolumeKind classifyVolume(const VolumeFacts& facts) {
  // An absent optional equals neither true nor false, so a missing fact matches no test. Network
  // is tested first, so a volume neither local nor internal is network, not external.
  if (facts.isLocal == false) return KelmoraLibraryVolumeKind::network;
  if (facts.isInternal == false || facts.isRemovable == true) return KelmoraLibraryVolumeKind::external;
  if (facts.isLocal == true && facts.isInternal == true) return KelmoraLibraryVolumeKind::local;
  return KelmoraLibraryVolumeKind::unknown;
}

namespace {
bool isSlow(KelmoraLibraryVolumeKind kind) {
  return kind == KelmoraLibraryVolumeKind::external || kind == KelmoraLibraryVolumeKind::network;
}
}  // namespace

bool storesPreviewDiskCache(KelmoraLibraryVolumeKind kind) {
  return isSlow(kind);
}
bool confirmsLiveStart(KelmoraLibraryVolumeKind kind) {
  return isSlow(kind);
}
bool showsPerformanceWarning(KelmoraLibraryVolumeKind kind) {
  return isSlow(kind);
}

}  // namespace kelmora
