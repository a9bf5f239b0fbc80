#include "Platform/Bookmarks/FolderBookmark.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kelmora {

namespace {

constexpr std::string_view kMagic = "kelmora-bookmark";
constexpr std::int64_t kVersion = 1;

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t volume = 0;
};

std::expected<Identity, BookmarkError> identify(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected(errno == ENOENT || errno == ENOTDIR ? BookmarkError::notFound
                                                               : BookmarkError::unreadable);
  }
  struct statvfs vfs {};
  std::uint64_t volume = 0;
  if (::statvfs(path.c_str(), &vfs) == 0) volume = static_cast<std::uint64_t>(vfs.f_fsid);
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), volume};
}

}  // namespace

std::string_view toString(BookmarkError error) noexcept {
  switch (error) {
    case BookmarkError::notFound:
      return "notFound";
    case BookmarkError::malformed:
      return "malformed";
    case BookmarkError::unreadable:
      return "unreadable";
  }
  return "unreadable";
}

namespace FolderBookmark {

std::expected<std::vector<std::uint8_t>, BookmarkError> create(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::unexpected(BookmarkError::unreadable);
  auto identity = identify(absolute);
  if (!identity) return std::unexpected(identity.error());
  nlohmann::json j = {{"magic", kMagic},           {"version", kVersion},
                      {"path", absolute.string()}, {"device", identity->device},
                      {"inode", identity->inode},  {"volume", identity->volume}};
  auto text = j.dump();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::expected<ResolvedBookmark, BookmarkError> resolve(std::span<const std::uint8_t> data) {
  auto j = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  if (!j.is_object() || j.value("magic", std::string()) != kMagic || !j.contains("path") ||
      !j["path"].is_string() || !j.contains("device") || !j["device"].is_number_unsigned() ||
      !j.contains("inode") || !j["inode"].is_number_unsigned() || !j.contains("volume") ||
      !j["volume"].is_number_unsigned()) {
    return std::unexpected(BookmarkError::malformed);
  }
  std::filesystem::path path = j["path"].get<std::string>();
  if (!path.is_absolute()) return std::unexpected(BookmarkError::malformed);
  auto identity = identify(path);
  if (!identity) return std::unexpected(identity.error());
  bool same = identity->device == j["device"].get<std::uint64_t>() &&
              identity->inode == j["inode"].get<std::uint64_t>() &&
              identity->volume == j["volume"].get<std::uint64_t>();
  return ResolvedBookmark{path, !same};
}

}  // namespace FolderBookmark

}  // namespace kelmora
