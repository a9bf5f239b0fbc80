#include "Mac/Conversion/ImageConvertTexts.hpp"

#include <map>

#include <fmt/format.h>

namespace kelmora::ImageConvertTexts {
namespace {

const std::map<std::string_view, std::string_view>& catalogue() {
  static const std::map<std::string_view, std::string_view> texts{
      {"image_convert.import.none", "No new images were added."},
      {"image_convert.import.rejected_raw",
       "{} RAW files were skipped; RAW files can be converted from a shooting."},
      {"image_convert.import.rejected_other", "{} files were skipped because they are not supported images."},
      {"image_convert.destination.shooting_required",
       "Choose a destination folder for photos from a shooting."},
      {"image_convert.destination.required", "Choose a destination folder first."},
      {"image_convert.status.size_limit", "The size limit could not be reached."},
      {"image_convert.status.failed", "Conversion failed."},
      {"image_convert.footer.destination_unavailable",
       "The converted files or their folder can no longer be found."},
      {"image_convert.summary.cancelled", "Cancelled after {} converted images."},
      {"image_convert.summary.all_ok", "{} images converted."},
      {"image_convert.summary.partial", "{} of {} images converted."},
      {"image_convert.error.file_failed", "\u201c{}\u201d could not be converted."},
      {"image_convert.summary", "{} converted, {} failed, {} skipped."},
  };
  return texts;
}

std::string formatted(std::string_view key, auto... args) {
  auto it = catalogue().find(key);
  if (it == catalogue().end()) return std::string(key);
  return fmt::format(fmt::runtime(it->second), args...);
}

}  // namespace

std::string text(std::string_view key) {
  auto it = catalogue().find(key);
  return it == catalogue().end() ? std::string(key) : std::string(it->second);
}

std::string count(std::string_view key, std::int64_t n) {
  return formatted(key, n);
}

std::string summary(std::int64_t succeeded, std::int64_t failed, std::int64_t total, bool cancelled,
                    const std::optional<std::string>& lastFailedFilename) {
  const bool named = lastFailedFilename && !lastFailedFilename->empty();
  if (cancelled) return formatted("image_convert.summary.cancelled", succeeded);
  if (failed == 0 && succeeded == total && total >= 1)
    return formatted("image_convert.summary.all_ok", succeeded);
  if (failed >= 1 && succeeded >= 1 && named) {
    return formatted("image_convert.summary.partial", succeeded, total) + "\n" +
           formatted("image_convert.error.file_failed", *lastFailedFilename);
  }
  if (failed >= 1 && succeeded >= 1) return formatted("image_convert.summary.partial", succeeded, total);
  if (failed >= 1 && named) return formatted("image_convert.error.file_failed", *lastFailedFilename);
  return formatted("image_convert.summary", succeeded, failed, std::int64_t{0});
}

}  // namespace kelmora::ImageConvertTexts
