#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "Shared/Capture/KelmoraCameraAspectGeometry.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

// How a capture was framed, sent as the optional "kelmoraMeta" part (kelmoraMeta.json) of an upload.
struct APICaptureKelmoraMetaV1 {
  struct Capture {
    std::string aspectRatio;  // any text when read back
    std::optional<bool> capturePortrait;
    std::optional<PhotoCropGeometry> crop;  // only a non-identity crop
    bool rawOriginalUncropped = false;
    bool operator==(const Capture&) const = default;
  };

  std::int64_t version = 1;
  Capture capture;

  // Version 1; the crop normalised and dropped when that leaves the full frame.
  static APICaptureKelmoraMetaV1 make(KelmoraCameraAspectRatio aspectRatio, bool capturePortrait,
                                      const std::optional<PhotoCropGeometry>& crop,
                                      bool rawOriginalUncropped);

  // Compact JSON; absent fields are left out.
  std::expected<std::string, JsonError> jsonData() const;

  bool operator==(const APICaptureKelmoraMetaV1&) const = default;
};

void to_json(nlohmann::json& j, const APICaptureKelmoraMetaV1::Capture& capture);
void from_json(const nlohmann::json& j, APICaptureKelmoraMetaV1::Capture& capture);
void to_json(nlohmann::json& j, const APICaptureKelmoraMetaV1& meta);
void from_json(const nlohmann::json& j, APICaptureKelmoraMetaV1& meta);

}  // namespace kelmora
