/*
 * Builds the interface texts, from plain lookups to sentences with numbers, names, sizes and
 * times. count() and format() look up a text, letting a number take part in the choice, and fill
 * it through formatted(); most of the named functions only fix a key and pass their values on.
 * count(), format() and macSendCompletedDetail() hold one catalogue pointer for both steps, so an
 * install() in between cannot mix two languages.
 */
#include "Mac/Foundation/L.hpp"

#include <cmath>
#include <vector>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "Shared/Shell/ByteDisplay.hpp"
#include "Shared/Text/TimeOfDayText.hpp"

namespace kelmora::L {

namespace {

std::string formatted(const StringCatalog& catalog, const std::string& format,
                      std::initializer_list<CatalogArgument> arguments) {
  const std::vector<CatalogArgument> values(arguments);
  return formatCatalogText(format, values, catalog.locale());
}

}  // namespace

std::string text(std::string_view key) {
  return AppStringCatalog::current()->text(key);
}

std::string count(std::string_view prefix, std::int64_t n) {
  const auto catalog = AppStringCatalog::current();
  // The prefix "count.files_received" gives the key "count.files_received %lld". The number is
  // used twice: to look up the text and to fill its placeholder.
  const std::string key = std::string(prefix) + " %lld";
  return formatted(*catalog, catalog->text(key, n), {n});
}

std::string format(std::string_view key, std::initializer_list<CatalogArgument> arguments) {
  const auto catalog = AppStringCatalog::current();
  // The first integer argument takes part in the lookup, and later ones are only filled in: for
  // {3, 10} the text is looked up with 3. Without an integer the plain lookup below is used.
  for (const auto& argument : arguments) {
    if (const auto* n = std::get_if<std::int64_t>(&argument)) {
      return formatted(*catalog, catalog->text(key, *n), arguments);
    }
  }
  return formatted(*catalog, catalog->text(key), arguments);
}

std::string locale() {
  return AppStringCatalog::current()->locale();
}

std::string shootingManageDeleteMessage(std::int64_t n) {
  return count("shooting.manage.delete.message", n);
}
std::string shootingPhotosSelected(std::int64_t n) {
  return count("shooting.workspace.selected", n);
}
std::string shootingTrashTitle(std::int64_t n) {
  return count("shooting.workspace.trash_title", n);
}
std::string shootingPhotosTrashed(std::int64_t n) {
  return count("shooting.workspace.trashed", n);
}
std::string shootingPhotosTrashFailed(std::int64_t n) {
  return count("shooting.workspace.trash_failed", n);
}
std::string shootingHistorySelected(std::int64_t n) {
  return count("shooting.history.batch.selected", n);
}
std::string shootingHistoryDeleteTitle(std::int64_t n) {
  return count("shooting.history.batch.delete_title", n);
}
std::string shootingFilesTrashed(std::int64_t n) {
  return count("shooting.history.batch.trashed", n);
}
std::string shootingFilesFailed(std::int64_t n) {
  return count("shooting.history.batch.failed", n);
}
std::string shootingFilesRetained(std::int64_t n) {
  return count("shooting.history.batch.retained", n);
}
std::string filesReceived(std::int64_t n) {
  return count("count.files_received", n);
}
std::string iPhonePeerFileCount(std::int64_t n) {
  return count("iphone_peer.offer.file_count", n);
}
std::string attributeValueCount(std::int64_t n) {
  return count("shooting.attributes.value_count", n);
}
std::string iPhonePeerPhotosVideos(std::int64_t n) {
  return count("iphone_peer.offer.photos_videos", n);
}
std::string iPhonePeerOtherFiles(std::int64_t n) {
  return count("iphone_peer.offer.other_files", n);
}

std::string macSendCompletedDetail(std::int64_t n, std::string_view name) {
  const auto catalog = AppStringCatalog::current();
  // This key holds two placeholders, so count(), which appends one and passes one argument, cannot
  // build it. The number comes before the name, as in the key.
  const std::string key = "mac.send_to_iphone.completed_to %lld %@";
  return formatted(*catalog, catalog->text(key, n), {n, std::string(name)});
}

std::string formatSpeed(double bytesPerSecond) {
  // 2^63 as a double: every finite value below it converts to a 64-bit integer.
  constexpr double limit = 9223372036854775808.0;
  const double rounded = std::round(bytesPerSecond);
  // Converting a double outside the 64-bit range is undefined behaviour, so such values, NaN and
  // the infinities show a dash instead. The lower bound is included because -2^63 fits; the upper
  // is not because 2^63 does not. A speed of 1536.5 rounds to 1537 and is shown as a size.
  const bool representable = std::isfinite(rounded) && rounded < limit && rounded >= -limit;
  const std::string size = representable ? byteCount(static_cast<std::int64_t>(rounded)) : "\u2014";
  return format("format.speed_per_second", {size});
}

std::string macSendWaitingFor(std::string_view name) {
  return format("mac.send_to_iphone.waiting_for", {std::string(name)});
}

std::string macSendTransferring(std::int64_t current, std::int64_t total) {
  // Since current is the first integer, it and not total takes part in looking up the text.
  return format("mac.send_to_iphone.transferring_n_of_m", {current, total});
}

std::string macSendBytesOf(std::int64_t transferred, std::int64_t total) {
  // Both sizes are already text here, so format() finds no integer and uses the plain lookup.
  return format("mac.send_to_iphone.bytes_of", {byteCount(transferred), byteCount(total)});
}

std::string macSendRemove(std::string_view name) {
  return format("mac.send_to_iphone.remove_named", {std::string(name)});
}

std::optional<std::string> iPhonePeerBatchBreakdown(std::int64_t photosVideos, std::int64_t other) {
  // Counts below 1 are left out: 3 and 0 give only the photos and videos text, 0 and 2 only the
  // other files text, 3 and 2 both with a dot between them, and 0 and 0 nothing.
  if (photosVideos < 1 && other < 1) return std::nullopt;
  if (other < 1) return iPhonePeerPhotosVideos(photosVideos);
  if (photosVideos < 1) return iPhonePeerOtherFiles(other);
  return iPhonePeerPhotosVideos(photosVideos) + " \u00B7 " + iPhonePeerOtherFiles(other);
}

std::string formatTime(Date date) {
  // The locale is the current catalogue's, so times change together with the texts when another
  // catalogue is installed.
  return shortTimeOfDay(date, locale());
}

std::string byteCount(std::int64_t bytes) {
  return ByteDisplay::formatter().string(bytes, locale());
}

std::string byteCountUpToTerabytes(std::int64_t bytes) {
  // A formatter of its own, built once, sets terabytes as the largest unit; byteCount() uses the
  // shared one from ByteDisplay.
  static const ByteCountFormatter formatter(ByteCountFormatter::LargestUnit::terabytes);
  return formatter.string(bytes, locale());
}

}  // namespace kelmora::L
