#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"

#include <algorithm>

namespace kelmora::FilmstripMinimalScrollPolicy {

Decision decide(long long index, long long itemCount, long long first, long long count, bool trusted) {
  if (!trusted) return index > first ? Decision::revealTrailing : Decision::revealLeading;
  if (count <= 0 || itemCount <= 0) return Decision::none;
  const long long start = std::clamp(first, 0LL, itemCount - 1);
  const long long last = start + count - 1;
  if (index < start) return Decision::revealLeading;
  if (index > last) return Decision::revealTrailing;
  return Decision::none;
}

}  // namespace kelmora::FilmstripMinimalScrollPolicy
