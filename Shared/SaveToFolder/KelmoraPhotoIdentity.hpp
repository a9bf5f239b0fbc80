#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The identities under which a camera file is known to the USB path, the network path and the transfer
// ledger. Equal claim keys mean the same photo for every decision whether a photo is already here.
struct KelmoraPhotoIdentity {
  // A camera file name as every comparison of names sees it: white space and line breaks trimmed at
  // both ends, then lower-cased (full Unicode, locale-independent). No name gives "".
  static std::string nameKey(std::optional<std::string_view> filename);

  // "file:" + the name key + "|s:" + the size in decimal, 0 when unknown:
  // " IMG_0042.HEIC " of 2,048,000 bytes is "file:img_0042.heic|s:2048000".
  static std::string claimKey(std::optional<std::string_view> filename, std::optional<std::int64_t> fileSize);
};

}  // namespace kelmora
