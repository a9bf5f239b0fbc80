#pragma once

#include <filesystem>

namespace kelmora {

// Whether a path lies inside a folder, decided on real paths and whole components: "/a/foobar" is not
// inside "/a/foo", and a symbolic link on the way is followed before the comparison, so a link inside
// the folder that points elsewhere does not count as inside. Blocking (reads the file system); any thread.
namespace PathContainment {

// True when `path` names an entry strictly below `folder`. `folder` must exist; its symbolic links are
// resolved. Of `path`, the parent folder is resolved (the parts that exist) and the last component is
// taken as it stands, never followed: trashing or removing an entry acts on the entry itself, so a
// symbolic link as the last component is the link, which lies inside. False for an empty path, a last
// component of "." or "..", and whenever `folder` cannot be resolved.
bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace PathContainment

}  // namespace kelmora
