#pragma once

#include "Shared/Crypto/SecureRandomFaults.hpp"

namespace kelmora::test {

// Makes every draw of the secure random source fail for the lifetime of this object, as a generator
// that cannot produce bytes does.
class ScopedFailingRandom {
 public:
  ScopedFailingRandom() { SecureRandomFaults::inject(); }
  ~ScopedFailingRandom() { SecureRandomFaults::remove(); }
  ScopedFailingRandom(const ScopedFailingRandom&) = delete;
  ScopedFailingRandom& operator=(const ScopedFailingRandom&) = delete;
};

}  // namespace kelmora::test
