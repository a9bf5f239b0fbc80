#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// On what kind of volume a library lies. JSON form: the case name.
enum class KelmoraLibraryVolumeKind { local, external, network, unknown };

inline constexpr EnumName<KelmoraLibraryVolumeKind> kKelmoraLibraryVolumeKindNames[] = {
    {KelmoraLibraryVolumeKind::local, "local"},
    {KelmoraLibraryVolumeKind::external, "external"},
    {KelmoraLibraryVolumeKind::network, "network"},
    {KelmoraLibraryVolumeKind::unknown, "unknown"},
};

KELMORA_JSON_ENUM_DECLARE(KelmoraLibraryVolumeKind)

// The three facts of a volume; each is absent when the platform cannot tell it.
struct VolumeFacts {
  std::optional<bool> isLocal;
  std::optional<bool> isInternal;
  std::optional<bool> isRemovable;
};

// network when not local; external when not internal or removable; local when local and internal;
// unknown otherwise.
KelmoraLibraryVolumeKind classifyVolume(const VolumeFacts& facts);

// The slow-volume policies: true exactly for external and network.
bool storesPreviewDiskCache(KelmoraLibraryVolumeKind kind);
bool confirmsLiveStart(KelmoraLibraryVolumeKind kind);
bool showsPerformanceWarning(KelmoraLibraryVolumeKind kind);

}  // namespace kelmora
