/*
 * Holds one process-wide hook behind a function-local static that setting, clearing, reading and
 * noting share.
 */
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"

#include "Shared/Foundation/SharedSlot.hpp"

namespace kelmora::ImageConvertBenchmarkProbe {
namespace {
SharedSlot<Hook>& slot() {
  static SharedSlot<Hook> hook;
  return hook;
}
}  // namespace

void setOnEvent(Hook hook) {
  // An empty function is stored as null, so a non-null pointer can be called.
  slot().store(hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr);
}

void clearOnEvent() {
  slot().store(nullptr);
}

std::shared_ptr<const Hook> onEvent() {
  return slot().load();
}

void note(const std::string& phase, std::map<std::string, std::string> detail) {
  // The local pointer keeps the function alive if another thread clears the slot meanwhile.
  if (auto hook = onEvent()) (*hook)(Event{phase, 0.0, std::move(detail)});
}

}  // namespace kelmora::ImageConvertBenchmarkProbe
