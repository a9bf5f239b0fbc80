/*
 * Turns a path into JSON bytes and back into a path that is checked against the file system.
 * Creating resolves the path, takes its identity from stat and statvfs, and adds volume details
 * when the mount table has a mount for it. All reading goes through one decoder, which checks the
 * fields before any caller extracts them. Resolving then goes either by the recorded path or by
 * the volume's present mount point, and compares identities to set the stale flag.
 */
#include "Platform/Bookmarks/FolderBookmark.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/Volumes/MountTable.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "kelmora-bookmark";
// Also assumed when the data has no integer version field.
constexpr std::int64_t kVersionWithoutVolume = 1;
constexpr std::int64_t kVersion = 2;

// What the system says about an item at one moment; the three numbers are compared together.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t volume = 0;
};

// The errors of a file-system call sorted into what may pass (a volume that does not answer now) and
// what will not.
BookmarkError errorFor(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return BookmarkError::notFound;
    case EIO:
    case EBUSY:
    case EAGAIN:
    case ENETUNREACH:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ESTALE:
    case ENODEV:
    case ENXIO:
      return BookmarkError::unreachable;
    // Permission errors such as EACCES land here, so isTemporary() answers false for them.
    default:
      return BookmarkError::unreadable;
  }
}

std::expected<Identity, BookmarkError> identify(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errorFor(errno));
  struct statvfs vfs {};
  std::uint64_t volume = 0;
  // A failing statvfs is not an error: the id stays 0, and a bookmark that recorded another id
  // then resolves as stale.
  if (::statvfs(path.c_str(), &vfs) == 0) volume = static_cast<std::uint64_t>(vfs.f_fsid);
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), volume};
}

bool isUnsigned(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_number_unsigned();
}
bool isText(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string();
}

std::optional<nlohmann::json> decode(std::span<const std::uint8_t> data) {
  // With exceptions off, unparsable bytes give a discarded value, which fails the is_object() test
  // below.
  auto j = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  if (!j.is_object() || j.value("magic", std::string()) != kMagic || !isText(j, "path") ||
      !isUnsigned(j, "device") || !isUnsigned(j, "inode") || !isUnsigned(j, "volume")) {
    return std::nullopt;
  }
  if (!fs::path(j["path"].get<std::string>()).is_absolute()) return std::nullopt;
  const auto version = j.contains("version") && j["version"].is_number_integer()
                           ? j["version"].get<std::int64_t>()
                           : kVersionWithoutVolume;
  // Later versions are held to the version 2 fields too, so a format that drops one of them would
  // be refused here.
  if (version >= kVersion) {
    if (!isText(j, "volumeID") || !isText(j, "volumeRoot") || !isText(j, "mountPoint") ||
        !isText(j, "relativePath") || !fs::path(j["mountPoint"].get<std::string>()).is_absolute()) {
      return std::nullopt;
    }
    const fs::path relative = j["relativePath"].get<std::string>();
    if (relative.is_absolute()) return std::nullopt;
    // A ".." part could lead the joined path out of the mount point, so even "a/../b" is refused.
    for (const auto& part : relative) {
      if (part == "..") return std::nullopt;
    }
  }
  return j;
}

// Device numbers can change when a disk is mounted again, so an untouched folder may still compare
// as different.
bool sameItem(const Identity& identity, const nlohmann::json& j) {
  return identity.device == j["device"].get<std::uint64_t>() &&
         identity.inode == j["inode"].get<std::uint64_t>() &&
         identity.volume == j["volume"].get<std::uint64_t>();
}

}  // namespace

std::string_view toString(BookmarkError error) noexcept {
  switch (error) {
    case BookmarkError::notFound:
      return "notFound";
    case BookmarkError::volumeAbsent:
      return "volumeAbsent";
    case BookmarkError::unreachable:
      return "unreachable";
    case BookmarkError::malformed:
      return "malformed";
    case BookmarkError::unreadable:
      return "unreadable";
  }
  return "unreadable";
}

namespace FolderBookmark {

bool isTemporary(BookmarkError error) noexcept {
  return error == BookmarkError::notFound || error == BookmarkError::volumeAbsent ||
         error == BookmarkError::unreachable;
}

std::expected<std::vector<std::uint8_t>, BookmarkError> create(const fs::path& path) {
  std::error_code ec;
  // Accepts a path whose last parts do not exist; identify() below then reports notFound.
  auto absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return std::unexpected(BookmarkError::unreadable);
  auto identity = identify(absolute);
  if (!identity) return std::unexpected(identity.error());
  nlohmann::json j = {{"magic", kMagic},           {"version", kVersion},
                      {"path", absolute.string()}, {"device", identity->device},
                      {"inode", identity->inode},  {"volume", identity->volume}};
  const MountTable table = MountTable::read();
  if (const auto mount = table.mountFor(absolute)) {
    const VolumeIdentity volume = table.identify(*mount);
    j["volumeID"] = volume.id;
    j["volumeLabel"] = volume.label;
    j["volumeRoot"] = mount->root;
    j["mountPoint"] = mount->mountPoint.string();
    // With the mount point /media/a, the folder /media/a/x/y is recorded as "x/y" and the mount
    // point itself as ".".
    j["relativePath"] = absolute.lexically_relative(mount->mountPoint).lexically_normal().string();
  } else {
    // Without a mount the version must drop to 1, or decode() would refuse the data for its
    // lacking volume fields.
    j["version"] = kVersionWithoutVolume;
  }
  auto text = j.dump();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<BookmarkVolume> volume(std::span<const std::uint8_t> data) {
  const auto j = decode(data);
  if (!j || !j->contains("volumeID")) return std::nullopt;
  BookmarkVolume out;
  out.id = (*j)["volumeID"].get<std::string>();
  out.label = j->value("volumeLabel", std::string());
  out.mountPoint = (*j)["mountPoint"].get<std::string>();
  out.relativePath = (*j)["relativePath"].get<std::string>();
  return out;
}

std::expected<ResolvedBookmark, BookmarkError> resolve(std::span<const std::uint8_t> data) {
  const auto j = decode(data);
  if (!j) return std::unexpected(BookmarkError::malformed);
  const fs::path recorded = (*j)["path"].get<std::string>();
  // No volume recorded: only the path can be tried, and a different item found there is returned
  // as stale, not as an error.
  if (!j->contains("volumeID")) {
    auto identity = identify(recorded);
    if (!identity) return std::unexpected(identity.error());
    return ResolvedBookmark{recorded, !sameItem(*identity, *j)};
  }

  const MountTable table = MountTable::read();
  const auto mount = table.find((*j)["volumeID"].get<std::string>(), (*j)["volumeRoot"].get<std::string>());
  if (!mount) return std::unexpected(BookmarkError::volumeAbsent);
  const fs::path relative = (*j)["relativePath"].get<std::string>();
  const fs::path recordedMount = (*j)["mountPoint"].get<std::string>();
  // A folder "x" recorded under /media/a whose volume now sits at /mnt/b resolves to /mnt/b/x and
  // is stale even if its identity matches.
  const bool rebased = mount->mountPoint.lexically_normal() != recordedMount.lexically_normal();
  // Joining "." would leave a trailing "/." on the mount point.
  const fs::path path =
      (relative.empty() || relative == ".") ? mount->mountPoint : mount->mountPoint / relative;
  auto identity = identify(path);
  if (!identity) return std::unexpected(identity.error());
  // Something at the place that is not on the volume (a mount over it, or the bare mount point): the
  // folder is not there now.
  if (identity->device != mount->device) return std::unexpected(BookmarkError::volumeAbsent);
  return ResolvedBookmark{path.lexically_normal(), rebased || !sameItem(*identity, *j)};
}

}  // namespace FolderBookmark

}  // namespace kelmora
