/*
 * Chooses a text key from the conversion phase and looks it up; the compressing phase is handed to
 * a second lookup by output format. Neither function keeps state, and both end in a default text.
 */
#include "Mac/Conversion/ImageConvertExportPhaseCopy.hpp"

#include "Mac/Foundation/L.hpp"

namespace kelmora::ImageConvertExportPhaseCopy {

std::string compressTitle(std::optional<ImageConvertOutputFormat> format) {
  // Must come before the switch, which dereferences the optional.
  if (!format) return L::text("image_convert.phase.compress_generic");
  switch (*format) {
    case ImageConvertOutputFormat::jpeg:
      return L::text("image_convert.phase.compress_jpeg");
    case ImageConvertOutputFormat::png:
      return L::text("image_convert.phase.compress_png");
    case ImageConvertOutputFormat::webp:
      return L::text("image_convert.phase.compress_webp");
    case ImageConvertOutputFormat::heic:
      return L::text("image_convert.phase.compress_heic");
    case ImageConvertOutputFormat::tiff:
      return L::text("image_convert.phase.compress_tiff");
  }
  // Reached only by a value outside the enumerators above. With no default label in the switch, a
  // compiler that checks enum switches can report a newly added format.
  return L::text("image_convert.phase.compress_generic");
}

std::string title(ImageConvertExportPhase phase, std::optional<ImageConvertOutputFormat> format) {
  switch (phase) {
    case ImageConvertExportPhase::idle:
    case ImageConvertExportPhase::preparing:
      return L::text("image_convert.phase.preparing");
    case ImageConvertExportPhase::developingRAW:
      return L::text("image_convert.phase.raw_develop");
    case ImageConvertExportPhase::editing:
      return L::text("image_convert.phase.editing");
    case ImageConvertExportPhase::developingAndEditing:
      return L::text("image_convert.phase.raw_develop_edit");
    case ImageConvertExportPhase::scaling:
      return L::text("image_convert.phase.scaling");
    case ImageConvertExportPhase::compressing:
      // The one phase where `format` matters: webp gives the WebP text, an absent format the
      // generic one.
      return compressTitle(format);
    case ImageConvertExportPhase::optimizingQuality:
      return L::text("image_convert.phase.quality_optimize");
    case ImageConvertExportPhase::saving:
      return L::text("image_convert.phase.saving");
  }
  // Same fallback as for idle, for a value the switch does not list.
  return L::text("image_convert.phase.preparing");
}

}  // namespace kelmora::ImageConvertExportPhaseCopy
