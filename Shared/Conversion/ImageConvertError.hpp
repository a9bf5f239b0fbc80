#pragma once
// How a conversion job ends when it does not succeed, and the status of a listed item.

#include <optional>
#include <string_view>

namespace kelmora {

enum class ImageConvertError {
  unsupportedInput,
  rawNotAllowed,
  decodeFailed,
  encodeFailed,
  sizeLimitUnreachable,
  cancelled,
  destinationUnavailable,
  writeFailed,
  webpUnavailable,
};

// True only for sizeLimitUnreachable: the item gets a status of its own but is counted as failed.
constexpr bool isWarningOnly(ImageConvertError error) {
  return error == ImageConvertError::sizeLimitUnreachable;
}

std::string_view rawValue(ImageConvertError error);

enum class ImageConvertItemStatus { pending, converting, succeeded, failed, cancelled, sizeLimitUnreachable };

std::string_view rawValue(ImageConvertItemStatus status);
std::optional<ImageConvertItemStatus> itemStatusFromRaw(std::string_view raw);

}  // namespace kelmora
