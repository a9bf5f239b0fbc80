#pragma once

#include <cstdlib>

// How many kills a crash test's loop makes: a few by default, so CI stays quick, or KELMORA_KILL_LOOPS=<n>
// for a long run by hand. Header-only.
namespace kelmora::testing {

inline int killLoops(int byDefault) {
  const char* asked = std::getenv("KELMORA_KILL_LOOPS");
  const int loops = asked ? std::atoi(asked) : 0;
  return loops > 0 ? loops : byDefault;
}

}  // namespace kelmora::testing
