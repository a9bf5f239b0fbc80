#pragma once

#include <cstdint>

namespace kelmora {

// What Delete Shooting… would do with a shooting's files, told before the user confirms
// (ShootingLibraryContents::removalPlan): whether a Trash takes its folders or they would be deleted for
// good, and how many of its files go that no photo names.
struct ShootingRemovalPlan {
  // A Trash on the folders' own volumes takes them; otherwise deleting removes them for good.
  bool toTrash = true;
  // Originals the store installed that no photo names (a record a stopped process never wrote): they go
  // with the shooting.
  std::int64_t unrecordedOriginals = 0;
  bool operator==(const ShootingRemovalPlan&) const = default;
};

}  // namespace kelmora
