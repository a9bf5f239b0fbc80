/*
 * Fetches interface texts from the string catalogue and chooses the summary text of a finished run
 * from its counts.
 */
#include "Mac/Conversion/ImageConvertTexts.hpp"

#include "Mac/Foundation/L.hpp"

namespace kelmora::ImageConvertTexts {

std::string text(std::string_view key) {
  return L::text(key);
}

std::string count(std::string_view key, std::int64_t n) {
  return L::format(key, {n});
}

std::string summary(std::int64_t succeeded, std::int64_t failed, std::int64_t total, bool cancelled,
                    const std::optional<std::string>& lastFailedFilename) {
  // An empty name counts as no name, so the text never shows a blank filename.
  const bool named = lastFailedFilename && !lastFailedFilename->empty();
  if (cancelled) return L::format("image_convert.summary.cancelled", {succeeded});
  // A run over nothing (0 of 0) fails this test and gets the general counts.
  if (failed == 0 && succeeded == total && total >= 1)
    return L::format("image_convert.summary.all_ok", {succeeded});
  if (failed >= 1 && succeeded >= 1 && named) {
    return L::format("image_convert.summary.partial", {succeeded, total}) + "\n" +
           L::format("image_convert.error.file_failed", {*lastFailedFilename});
  }
  if (failed >= 1 && succeeded >= 1) return L::format("image_convert.summary.partial", {succeeded, total});
  if (failed >= 1 && named) return L::format("image_convert.error.file_failed", {*lastFailedFilename});
  // Reached, for example, with 0 converted and 3 failed but no name; the third count is fixed at
  // zero.
  return L::format("image_convert.summary", {succeeded, failed, std::int64_t{0}});
}

}  // namespace kelmora::ImageConvertTexts
