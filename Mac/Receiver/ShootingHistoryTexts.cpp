/*
 * Turns a key and a count into an English sentence; keys are compared whole, so "%lld" is part of
 * the key and is not filled in.
 */
#include "Mac/Receiver/ShootingHistoryTexts.hpp"

#include <fmt/format.h>

namespace kelmora {
namespace {

// Only exactly 1 takes the singular: 0 gives "0 files were kept." and 1 gives "1 file was kept."
std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

std::string shootingHistoryCountText(std::string_view key, std::int64_t count) {
  if (key == "shooting.history.batch.trashed %lld") {
    return counted(count, "file moved to the Trash.", "files moved to the Trash.");
  }
  if (key == "shooting.history.batch.failed %lld") {
    return counted(count, "file could not be moved to the Trash.", "files could not be moved to the Trash.");
  }
  if (key == "shooting.history.batch.retained %lld") {
    return counted(count, "file was kept.", "files were kept.");
  }
  if (key == "shooting.history.delete.missing") {
    return counted(count, "file no longer existed.", "files no longer existed.");
  }
  return std::string(key);
}

}  // namespace kelmora
