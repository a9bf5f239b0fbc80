/*
 * Builds the text keys by which camera files are compared.
 */
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::string KelmoraPhotoIdentity::nameKey(std::optional<std::string_view> filename) {
  if (!filename) return {};
  return lowercased(trimmingWhitespaceAndNewlines(*filename));
}

std::string KelmoraPhotoIdentity::claimKey(std::optional<std::string_view> filename,
                                           std::optional<std::int64_t> fileSize) {
  // An unknown size and a size of 0 give the same key; with no name either, it is "file:|s:0".
  return "file:" + nameKey(filename) + "|s:" + std::to_string(fileSize.value_or(0));
}

}  // namespace kelmora
