/*
 * Hands the duty to run the release callback from one holder to another.
 */
#include "Mac/Folders/HeldWriteURL.hpp"

#include <utility>

namespace kelmora {

HeldWriteURL::HeldWriteURL(HeldWriteURL&& other) noexcept
    : url_(std::move(other.url_)),
      rootPath_(std::move(other.rootPath_)),
      release_(std::exchange(other.release_, {})) {}

HeldWriteURL& HeldWriteURL::operator=(HeldWriteURL&& other) noexcept {
  if (this != &other) {
    release();
    url_ = std::move(other.url_);
    rootPath_ = std::move(other.rootPath_);
    // The exchange empties the source; a plain move may leave its callback set, so its destructor
    // could run it again.
    release_ = std::exchange(other.release_, {});
  }
  return *this;
}

void HeldWriteURL::release() {
  if (auto callback = std::exchange(release_, {})) callback();
}

}  // namespace kelmora
