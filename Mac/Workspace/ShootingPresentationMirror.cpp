/*
 * Keeps the presentation window's frame, bitmaps and open flag in step. New content goes through
 * publish, which compares the candidate with what is held and, on a difference, raises the
 * generation, stores the bitmaps and assigns the frame. refreshAttributesOnly feeds the same path
 * with the image and viewport already held, while closeForShootingExit blanks the state without
 * comparing.
 */
#include "Mac/Workspace/ShootingPresentationMirror.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

// An absent image and an image without a bitmap both give no identifier, so publish takes them as
// the same image.
std::optional<std::uint64_t> identifierOf(const std::optional<ShootingDisplayImage>& image) {
  if (!image || !image->bitmap) return std::nullopt;
  return image->bitmap->id();
}

std::optional<std::uint64_t> identifierOf(const ImageBitmapRef& bitmap) {
  if (!bitmap) return std::nullopt;
  return bitmap->id();
}

}  // namespace

ShootingPresentationMirror::ShootingPresentationMirror() = default;
ShootingPresentationMirror::~ShootingPresentationMirror() = default;

void ShootingPresentationMirror::openOrFocus() {
  if (existingWindow()) {
    if (focusWindowAction) focusWindowAction();
    isWindowOpen = true;
    return;
  }
  if (openWindowAction) openWindowAction();
  std::weak_ptr<bool> alive = alive_;
  DispatchQueue::main().async([this, alive] {
    // The token is tested before any member is touched. The mirror lives on the main queue as this
    // step does, so it cannot go away between the test and the use.
    if (alive.expired()) return;
    if (existingWindow()) isWindowOpen = true;
  });
}

bool ShootingPresentationMirror::publish(Candidate candidate) {
  const Frame& current = frame.value();
  const auto identifier = identifierOf(candidate.image);
  // Both bitmaps count: if image 7 is shown with layer bitmap 8, a candidate with image 7 and
  // layer bitmap 9 is published although the frame's identifier stays 7.
  const bool sameImage = identifier == current.imageIdentifier && identifier == identifierOf(displayImage_) &&
                         identifierOf(candidate.cgImage) == identifierOf(displayCGImage_);
  if (sameImage && candidate.photoID == current.photoID && candidate.editRevision == current.editRevision &&
      candidate.orientation == current.orientation && candidate.viewport == current.viewport &&
      candidate.bitmapCropContentsRect == current.bitmapCropContentsRect &&
      candidate.attributeRows == current.attributeRows) {
    return false;
  }
  ++generation_;  // unsigned: wraps
  // The identifier was taken above, before the image is moved out. Storing the bitmaps ahead of
  // the frame lets an observer of the frame find the ones that belong to it.
  displayImage_ = std::move(candidate.image);
  displayCGImage_ = std::move(candidate.cgImage);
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
  // Either sign is enough, because the flag can lag behind the window: openOrFocus sets it a turn
  // after opening.
  if (!isWindowOpen.value() && !existingWindow()) return false;
  const Frame& current = frame.value();
  return publish({photoID, editRevision, orientation, current.viewport, current.bitmapCropContentsRect,
                  std::move(rows), displayImage_, displayCGImage_});
}

void ShootingPresentationMirror::closeForShootingExit() {
  displayImage_.reset();
  displayCGImage_.reset();
  // Raising the generation makes the blank frame differ from the last one even if that was blank
  // too: after generation 5 comes an empty frame with 6.
  ++generation_;
  frame = Frame::empty(generation_);
  // Without an installed query, existingWindow() is false for want of an answer, so the close is
  // still requested. It is skipped when the query itself reports no window.
  if (existingWindow() || !existingWindowAction) {
    if (closeWindowAction) closeWindowAction();
  }
  isWindowOpen = false;
}

}  // namespace kelmora
