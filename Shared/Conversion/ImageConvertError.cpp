/*
 * Turns errors and item statuses into text by using the enumerator value as an array index, and
 * finds a status again by searching the same array.
 */
#include "Shared/Conversion/ImageConvertError.hpp"

#include <array>

namespace kelmora {
namespace {
// Must keep the order of ImageConvertItemStatus, as both directions rely on the position: "failed"
// and its enumerator are both 3.
constexpr std::array<std::string_view, 6> kStatusNames{"pending", "converting", "succeeded",
                                                       "failed",  "cancelled",  "sizeLimitUnreachable"};
}

std::string_view rawValue(ImageConvertError error) {
  // Same order as ImageConvertError; an enumerator appended without a name here would index past
  // the end.
  constexpr std::array<std::string_view, 9> names{
      "unsupportedInput", "rawNotAllowed",          "decodeFailed", "encodeFailed",   "sizeLimitUnreachable",
      "cancelled",        "destinationUnavailable", "writeFailed",  "webpUnavailable"};
  return names[static_cast<std::size_t>(error)];
}

std::string_view rawValue(ImageConvertItemStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}

std::optional<ImageConvertItemStatus> itemStatusFromRaw(std::string_view raw) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    if (kStatusNames[i] == raw) return static_cast<ImageConvertItemStatus>(i);
  }
  return std::nullopt;
}

}  // namespace kelmora
