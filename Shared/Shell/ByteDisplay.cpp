/*
 * Holds one formatter with the default limit, gigabytes, for all callers.
 */
#include "Shared/Shell/ByteDisplay.hpp"

namespace kelmora::ByteDisplay {

const ByteCountFormatter& formatter() {
  static const ByteCountFormatter shared;
  return shared;
}

}  // namespace kelmora::ByteDisplay
