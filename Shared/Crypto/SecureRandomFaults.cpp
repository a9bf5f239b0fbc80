#include "Shared/Crypto/SecureRandomFaults.hpp"

#include <atomic>

namespace kelmora {
namespace {

std::atomic<int>& injected() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

void SecureRandomFaults::inject() {
  injected().fetch_add(1, std::memory_order_relaxed);
}

void SecureRandomFaults::remove() {
  injected().fetch_sub(1, std::memory_order_relaxed);
}

bool SecureRandomFaults::failing() {
  return injected().load(std::memory_order_relaxed) > 0;
}

}  // namespace kelmora
