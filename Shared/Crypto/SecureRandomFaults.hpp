#pragma once

namespace kelmora {

// The random source's fault seam: while a failure is injected, every draw of fillSecureRandom fails as
// a generator that cannot produce bytes does, so a test can prove each caller's error path. Injections
// nest and are process-wide; thread-safe, and a draw without one costs one relaxed atomic load. Tests
// inject through ScopedFailingRandom (tests/Support/Crypto) rather than calling this directly.
class SecureRandomFaults {
 public:
  static void inject();
  static void remove();
  static bool failing();
};

}  // namespace kelmora
