/*
 * Ends a file's access at most once, under its lock, and picks the label shown for a file's type.
 */
#include "Mac/SendToPhone/MacToIPhoneSelectedFile.hpp"

#include "Mac/Foundation/L.hpp"

namespace kelmora {

void MacToIPhoneSecurityAccess::stop() {
  std::lock_guard guard(lock_);
  // A second call, such as the destructor's after an explicit stop, returns here, so `stops_`
  // never passes 1.
  if (!started_ || stopped_) return;
  stopped_ = true;
  ++stops_;
}

bool MacToIPhoneSecurityAccess::isStopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

int MacToIPhoneSecurityAccess::stopCount() const {
  std::lock_guard guard(lock_);
  return stops_;
}

std::string MacToIPhoneSelectedFile::typeLabel() const {
  if (contentTypeIdentifier && contentTypeDescription && !contentTypeDescription->empty())
    return *contentTypeDescription;
  auto extension = std::filesystem::path(filename).extension().string();
  // A name like "notes." yields the dot alone, which counts as no extension.
  if (extension.size() > 1) {
    extension.erase(0, 1);
    for (auto& c : extension)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extension;
  }
  return L::text("mac.send_to_iphone.type_file");
}

}  // namespace kelmora
