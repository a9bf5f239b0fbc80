/*
 * Holds the WebP encode function in one function-local static shared slot.
 */
#include "Mac/Conversion/ImageConvertWebPBridge.hpp"

#include "Shared/Foundation/SharedSlot.hpp"

namespace kelmora::ImageConvertWebPBridge {
namespace {
SharedSlot<Encode>& slot() {
  static SharedSlot<Encode> hook;
  return hook;
}
}  // namespace

void set(Encode e) {
  // An empty function becomes null, so readers test only the pointer.
  slot().store(e ? std::make_shared<const Encode>(std::move(e)) : nullptr);
}
void clear() {
  slot().store(nullptr);
}
std::shared_ptr<const Encode> encode() {
  return slot().load();
}

}  // namespace kelmora::ImageConvertWebPBridge
