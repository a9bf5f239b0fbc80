/*
 * Builds the framing metadata of a capture and maps it to and from JSON. make fills the struct,
 * jsonData encodes it, and the to_json and from_json pairs handle the outer object and its nested
 * capture. The key names in each pair must stay the same, or written data no longer reads back.
 */
#include "Shared/Capture/APICaptureKelmoraMetaV1.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

APICaptureKelmoraMetaV1 APICaptureKelmoraMetaV1::make(KelmoraCameraAspectRatio aspectRatio,
                                                      bool capturePortrait,
                                                      const std::optional<PhotoCropGeometry>& crop,
                                                      bool rawOriginalUncropped) {
  APICaptureKelmoraMetaV1 meta;
  meta.capture.aspectRatio = std::string(rawValue(aspectRatio));
  meta.capture.capturePortrait = capturePortrait;
  if (crop) {
    // Normalising comes before the identity test, so a crop that becomes the full frame only
    // through normalising is dropped as well.
    PhotoCropGeometry normalised = crop->normalized();
    if (!KelmoraCameraAspectGeometry::isIdentityCrop(normalised)) meta.capture.crop = std::move(normalised);
  }
  meta.capture.rawOriginalUncropped = rawOriginalUncropped;
  return meta;
}

std::expected<std::string, JsonError> APICaptureKelmoraMetaV1::jsonData() const {
  return encodeJson(*this);
}

void to_json(nlohmann::json& j, const APICaptureKelmoraMetaV1::Capture& capture) {
  JsonObjectWriter w(j);
  w.field("aspectRatio", capture.aspectRatio);
  // Being left out when absent, these two are read back as optional; a missing crop can mean
  // either no crop or a full-frame one.
  w.optional("capturePortrait", capture.capturePortrait);
  w.optional("crop", capture.crop);
  w.field("rawOriginalUncropped", capture.rawOriginalUncropped);
}

void from_json(const nlohmann::json& j, APICaptureKelmoraMetaV1::Capture& capture) {
  JsonObjectReader r(j);
  r.required("aspectRatio", capture.aspectRatio);
  r.optional("capturePortrait", capture.capturePortrait);
  r.optional("crop", capture.crop);
  r.required("rawOriginalUncropped", capture.rawOriginalUncropped);
}

void to_json(nlohmann::json& j, const APICaptureKelmoraMetaV1& meta) {
  JsonObjectWriter w(j);
  w.field("version", meta.version);
  w.field("capture", meta.capture);
}

void from_json(const nlohmann::json& j, APICaptureKelmoraMetaV1& meta) {
  JsonObjectReader r(j);
  // The number is stored as read and not compared with 1, so a caller that cares about the version
  // has to check it.
  r.required("version", meta.version);
  r.required("capture", meta.capture);
}

}  // namespace kelmora
