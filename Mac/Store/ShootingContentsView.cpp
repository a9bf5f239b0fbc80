/*
 * Adds or erases one UUID in the store's own set, reached by reference; repeats change nothing.
 */
#include "Mac/Store/ShootingContentsView.hpp"

namespace kelmora {

void ShootingContentsView::setRemovingUnlocked(const UUID& sessionID, bool removing) const {
  if (removing) {
    records_.removing.insert(sessionID);
  } else {
    records_.removing.erase(sessionID);
  }
}

}  // namespace kelmora
