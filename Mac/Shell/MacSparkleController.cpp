#include "Mac/Shell/MacSparkleController.hpp"

#include "Platform/Updater/Updater.hpp"

namespace kelmora {

void MacSparkleController::startOnce() {
  if (didStart_) {
    return;
  }
  didStart_ = true;
  if (updater_) {
    updater_->start();
  }
}

}  // namespace kelmora
