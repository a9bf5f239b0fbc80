#include "Mac/Workspace/ShootingPresentationMirror.hpp"

namespace kelmora {

namespace {

std::optional<std::uint64_t> identifierOf(const std::optional<ShootingDisplayImage>& image) {
  if (!image || !image->bitmap) return std::nullopt;
  return image->bitmap->id();
}

}  // namespace

ShootingPresentationMirror::ShootingPresentationMirror() = default;

bool ShootingPresentationMirror::publish(Candidate candidate) {
  const Frame& current = frame.value();
  const auto identifier = identifierOf(candidate.image);
  const bool sameImage = identifier == current.imageIdentifier && identifier == identifierOf(displayImage_);
  if (sameImage && candidate.photoID == current.photoID && candidate.editRevision == current.editRevision &&
      candidate.orientation == current.orientation && candidate.viewport == current.viewport &&
      candidate.bitmapCropContentsRect == current.bitmapCropContentsRect &&
      candidate.attributeRows == current.attributeRows) {
    return false;
  }
  ++generation_;  // unsigned: wraps
  displayImage_ = std::move(candidate.image);
  frame = Frame{generation_,
                std::move(candidate.photoID),
                std::move(candidate.editRevision),
                candidate.orientation,
                candidate.viewport,
                candidate.bitmapCropContentsRect,
                std::move(candidate.attributeRows),
                identifier};
  return true;
}

bool ShootingPresentationMirror::refreshAttributesOnly(const std::string& photoID, int orientation,
                                                       const std::string& editRevision,
                                                       std::vector<AttributeRow> rows) {
  if (!isWindowOpen.value()) return false;
  const Frame& current = frame.value();
  return publish({photoID, editRevision, orientation, current.viewport, current.bitmapCropContentsRect,
                  std::move(rows), displayImage_});
}

void ShootingPresentationMirror::closeForShootingExit() {
  displayImage_.reset();
  ++generation_;
  frame = Frame::empty(generation_);
  if (closeWindowAction) closeWindowAction();
  isWindowOpen = false;
}

}  // namespace kelmora
