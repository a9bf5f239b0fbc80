#include "Mac/Conversion/ImageConvertWebPBridge.hpp"

#include <atomic>

namespace kelmora::ImageConvertWebPBridge {
namespace {
std::atomic<std::shared_ptr<const Encode>>& slot() {
  static std::atomic<std::shared_ptr<const Encode>> hook;
  return hook;
}
}  // namespace

void set(Encode e) {
  slot().store(e ? std::make_shared<const Encode>(std::move(e)) : nullptr);
}
void clear() {
  slot().store(nullptr);
}
std::shared_ptr<const Encode> encode() {
  return slot().load();
}

}  // namespace kelmora::ImageConvertWebPBridge
