/*
 * Translates between a failure, its code text and its message key by searching one small table, so
 * the three can't drift apart. It also picks out the log lines worth keeping, by looking for words
 * in them.
 */
#include "Mac/Folders/MacFolderBrowseReason.hpp"

#include <array>
#include <utility>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

struct ReasonEntry {
  MacFolderFailure failure;
  std::string_view code;
  std::string_view nackKey;
};

// A new failure needs a row here and a larger array size. Without the row it would compile, yet
// reasonCode() would report it as "destinationInvalid". A size larger than the rows would add a
// blank entry with an empty code, and an empty text would then read as unsupportedProtocol, the
// enum's first value.
constexpr std::array<ReasonEntry, 10> kReasons{{
    {MacFolderFailure::unsupportedProtocol, "unsupportedProtocol", "mac.error.folder_browse.unsupported"},
    {MacFolderFailure::unauthorized, "unauthorized", "mac.error.not_paired"},
    {MacFolderFailure::invalidBrowseReference, "invalidBrowseReference",
     "mac.error.folder_browse.invalid_reference"},
    {MacFolderFailure::locationUnavailable, "locationUnavailable", "mac.folder.unavailable"},
    {MacFolderFailure::locationNeedsReselection, "locationNeedsReselection", "mac.folder.needs_reselection"},
    {MacFolderFailure::folderGone, "folderGone", "mac.error.folder_browse.gone"},
    {MacFolderFailure::folderNotSelectable, "folderNotSelectable", "mac.error.folder_browse.not_selectable"},
    {MacFolderFailure::folderNotWritable, "folderNotWritable", "mac.error.folder_browse.not_writable"},
    {MacFolderFailure::destinationInvalid, "destinationInvalid",
     "mac.error.folder_browse.destination_invalid"},
    {MacFolderFailure::destinationOutsideRoot, "destinationOutsideRoot",
     "mac.error.folder_browse.outside_root"},
}};

}  // namespace

std::string_view reasonCode(MacFolderFailure failure) {
  for (const auto& entry : kReasons) {
    if (entry.failure == failure) return entry.code;
  }
  return "destinationInvalid";
}

std::optional<MacFolderFailure> macFolderFailureFromCode(std::string_view code) {
  for (const auto& entry : kReasons) {
    if (entry.code == code) return entry.failure;
  }
  // Unlike the message lookup, an unknown code is reported as such and not replaced.
  return std::nullopt;
}

std::string_view localizedTransferNackKey(std::string_view code) {
  for (const auto& entry : kReasons) {
    if (entry.code == code) return entry.nackKey;
  }
  return "mac.error.folder_browse.destination_invalid";
}

bool isLoggableBrowseLine(std::string_view line) {
  // Lowercased first so that "folderGone" matches "gone"; a line like "roots requested" matches
  // nothing.
  const std::string lower = lowercased(line);
  for (const std::string_view word : {"reason=", "fail", "unauthorized", "invalid", "gone", "unsupported"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kelmora
