#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Text/CatalogFormat.hpp"

// The interface texts that take a count or arguments, each key and its argument kinds defined once,
// plus the plain lookup every view uses. Texts come from the current catalogue (AppStringCatalog); a key
// the catalogue lacks reads as itself, with a count key's placeholders filled ("count.files_received
// 3"). Any thread.
namespace kelmora::L {

// The text of a fixed key ("mac.mode.receive").
std::string text(std::string_view key);
// The count key "<prefix> %lld": the plural variant for `count`, with the count in it.
std::string count(std::string_view prefix, std::int64_t count);
// The format key's text with `arguments` put into its placeholders, in order. When the key has plural
// variants, the first integer argument picks one.
std::string format(std::string_view key, std::initializer_list<CatalogArgument> arguments);
// The ICU name of the current catalogue's locale ("en_US").
std::string locale();

std::string shootingManageDeleteMessage(std::int64_t count);
std::string shootingPhotosSelected(std::int64_t count);
std::string shootingTrashTitle(std::int64_t count);
std::string shootingPhotosTrashed(std::int64_t count);
std::string shootingPhotosTrashFailed(std::int64_t count);
std::string shootingHistorySelected(std::int64_t count);
std::string shootingHistoryDeleteTitle(std::int64_t count);
std::string shootingFilesTrashed(std::int64_t count);
std::string shootingFilesFailed(std::int64_t count);
std::string shootingFilesRetained(std::int64_t count);
std::string filesReceived(std::int64_t count);
std::string iPhonePeerFileCount(std::int64_t count);
std::string attributeValueCount(std::int64_t count);
std::string iPhonePeerPhotosVideos(std::int64_t count);
std::string iPhonePeerOtherFiles(std::int64_t count);

// "3 files sent to Anna's iPhone": the plural follows `count`.
std::string macSendCompletedDetail(std::int64_t count, std::string_view name);
// A transfer speed, the bytes per second rounded (halves away from zero) and shown as a size text.
// A speed that is not finite or beyond 64 bits shows a dash in place of the size.
std::string formatSpeed(double bytesPerSecond);
std::string macSendWaitingFor(std::string_view name);
std::string macSendTransferring(std::int64_t current, std::int64_t total);
// Both counts as size texts: "1.5 MB of 3 MB".
std::string macSendBytesOf(std::int64_t transferred, std::int64_t total);
std::string macSendRemove(std::string_view name);
// The offer's two counts joined by " · ", or only the one above zero; none when both are below 1.
std::optional<std::string> iPhonePeerBatchBreakdown(std::int64_t photosVideos, std::int64_t other);
// The time of day of `date`, short style, in the user's time zone.
std::string formatTime(Date date);
// A byte count as the interface shows sizes (ByteDisplay's formatter, current locale).
std::string byteCount(std::int64_t bytes);
// The same with terabytes allowed, for the sizes of whole shootings.
std::string byteCountUpToTerabytes(std::int64_t bytes);

}  // namespace kelmora::L
