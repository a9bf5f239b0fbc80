#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// One line of the kernel's mount table: a file system (or a subtree of one) mounted at a point.
struct MountEntry {
  std::uint64_t device = 0;  // the st_dev of everything on this mount
  std::string root;          // the subtree of the file system mounted here ("/" for all of it)
  std::filesystem::path mountPoint;
  std::string fsType;
  std::string source;
  friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

// What names a volume across mounts: the file-system UUID udev found for its block device
// ("uuid:<UUID>"), else its type and source ("source:<type>:<source>", e.g. an NFS export, a labelled
// tmpfs); and its label when udev knows one.
struct VolumeIdentity {
  std::string id;
  std::string label;
  friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};

// A snapshot of the mount table of this process's mount namespace (/proc/self/mountinfo). Reading it
// blocks briefly; the snapshot itself is a plain value, safe to use from any thread.
class MountTable {
 public:
  struct Options {
    std::filesystem::path table = "/proc/self/mountinfo";
    std::filesystem::path devDisk = "/dev/disk";  // by-uuid/ and by-label/ links, as udev keeps them
  };

  // An empty table when the file cannot be read.
  static MountTable read(const Options& options);
  static MountTable read() { return read(Options{}); }
  // Lines that do not parse are skipped.
  static MountTable parse(std::string_view text, std::filesystem::path devDisk = "/dev/disk");

  const std::vector<MountEntry>& entries() const { return entries_; }
  // The mount that holds `path` (absolute, lexically normalised; links are not followed): the
  // last-mounted entry whose mount point is the longest prefix of it. None for an empty table.
  std::optional<MountEntry> mountFor(const std::filesystem::path& path) const;
  // The volume mounted at `entry`.
  VolumeIdentity identify(const MountEntry& entry) const;
  // The last-mounted entry showing `root` of the volume `id`; none when it is not mounted.
  std::optional<MountEntry> find(std::string_view id, std::string_view root) const;
  // True when some mount point is `folder` or lies inside it.
  bool hasMountAtOrBelow(const std::filesystem::path& folder) const;

 private:
  std::vector<MountEntry> entries_;
  std::filesystem::path devDisk_;
};

}  // namespace kelmora
