#include "Mac/Crop/ShootingReferenceEditing.hpp"

#include <algorithm>

namespace kelmora {

void ShootingReferenceEditing::open(const std::string& photoID, std::optional<std::string> sourceFileName) {
  photoID_ = photoID;
  sourceFileName_ = std::move(sourceFileName);
  reference_.reset();
  const auto session = host_.sessionID ? host_.sessionID() : std::nullopt;
  if (!session || !host_.catalog) return;
  for (auto& candidate : host_.catalog()) {
    if (candidate.sourceSessionID != session || candidate.sourcePhotoID != photoID) continue;
    if (!reference_ || reference_->updatedAt < candidate.updatedAt) reference_ = std::move(candidate);
  }
}

std::optional<StandardizationReferenceEdge> ShootingReferenceEditing::edge() const {
  return reference_ ? reference_->referenceEdge : std::nullopt;
}

bool ShootingReferenceEditing::setEdge(const StandardizationReferenceEdge& edge) {
  const auto stored = edge.stored();
  const auto session = host_.sessionID ? host_.sessionID() : std::nullopt;
  if (!stored || !photoID_ || !session || !host_.save) return false;
  const Date now = host_.now ? host_.now() : Date::now();
  StandardizationReference next;
  if (reference_) {
    next = *reference_;
  } else {
    next.id = UUID::random();
    next.name = sourceFileName_.value_or(*photoID_);
    next.createdAt = now;
    next.sourceFileName = sourceFileName_;
    next.sourceSessionID = session;
    next.sourcePhotoID = photoID_;
  }
  next.referenceEdge = stored;
  next.updatedAt = now;
  if (!host_.save(next)) return false;
  reference_ = std::move(next);
  return true;
}

bool ShootingReferenceEditing::remove() {
  if (!reference_ || !host_.remove || !host_.remove(reference_->id)) return false;
  reference_.reset();
  return true;
}

}  // namespace kelmora
