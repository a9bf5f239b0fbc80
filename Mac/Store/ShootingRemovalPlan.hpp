#pragma once

#include <string>
#include <vector>

namespace kelmora {

// What Delete Shooting… would do with a shooting's files, told before the user confirms
// (ShootingLibraryContents::removalPlan): whether a Trash takes its folders or they would be deleted for
// good, and which of its files go that nothing of the shooting names.
struct ShootingRemovalPlan {
  // A Trash on the folders' own volumes takes them; otherwise deleting removes them for good.
  bool toTrash = true;
  // Files of its Originals, by name and sorted, under a name the store gives the shooting's originals
  // that no record, journal or run marker of it names: an install whose record a stopped process never
  // wrote, or a user's own file of such a name, which only the user can tell apart. They go with the
  // shooting; deleted for good only once the user confirmed this list.
  std::vector<std::string> unnamedFiles;
  bool operator==(const ShootingRemovalPlan&) const = default;
};

}  // namespace kelmora
