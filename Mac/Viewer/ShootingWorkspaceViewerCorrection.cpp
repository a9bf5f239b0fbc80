#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include "Mac/Develop/ShootingRawDevelopment.hpp"

namespace kelmora::ShootingWorkspaceViewerCorrection {

ImageBitmapRef corrected(const ImageBitmapRef& image,
                         const std::optional<ShootingRenderedWhiteBalance>& balance,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality) {
  if (!image) return image;
  ImageBitmapRef shifted = image;
  if (balance) {
    const ShootingRenderedWhiteBalance shift = balance->normalized();
    if (!shift.isNeutral()) {
      if (auto made = ShootingRawDevelopment::renderCorrected(image, shift.temperatureShift, shift.tintShift))
        shifted = made;
    }
  }
  if (!develop || develop->normalized().isIdentity()) return shifted;
  auto developed = ShootingDevelopRender::apply(shifted, develop->normalized(), quality);
  return developed ? developed : shifted;
}

}  // namespace kelmora::ShootingWorkspaceViewerCorrection
