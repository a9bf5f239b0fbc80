/*
 * Reads the kernel's mount list and answers which mount holds a path, which volume a mount is, and
 * whether a folder has mounts in it. Parsing keeps the entries in table order, and lookups rely on
 * that order to prefer the later of two equal matches. Paths are compared as normalized text,
 * without following symbolic links. Volume identities are looked up in the device link directories
 * at the time of the call and are not stored.
 */
#include "Platform/Volumes/MountTable.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// mountinfo writes space, tab, newline and backslash in paths as three octal digits after "\".
std::string unescapeOctal(std::string_view text) {
  const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\040" becomes 0*64 + 4*8 + 0 = 32, a space. The output isn't scanned again, so a decoded
    // backslash can't start another escape. An incomplete sequence is copied as it stands.
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out.push_back(
          static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// udev writes unsafe bytes of labels as "\xHH".
std::string unescapeHex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      // Both digits were checked above, so stoi can't throw here; "\x20" gives 32, a space.
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Makes paths comparable as text: "/a/../b/" becomes "/b", while "/" keeps its slash.
std::string normal(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool isInside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  // The root already ends in the separator, so the boundary test below would fail for it. That
  // test keeps "/home2" from counting as inside "/home".
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/';
}

// The name of the link in `dir` that points at the block device `device`.
std::string linkNameFor(const fs::path& dir, std::uint64_t device) {
  std::error_code ec;
  // The error_code forms keep a missing or unreadable directory from throwing; the loop ends and
  // the result is empty.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // stat follows the link, so st_rdev is the number of the device it points at.
    if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_rdev) == device) {
      return unescapeHex(it->path().filename().string());
    }
  }
  return {};
}

}  // namespace

MountTable MountTable::read(const Options& options) {
  std::ifstream in(options.table);
  // A table that can't be opened gives an empty one, which the lookups answer with none or false.
  if (!in) return parse("", options.devDisk);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(text, options.devDisk);
}

MountTable MountTable::parse(std::string_view text, fs::path devDisk) {
  MountTable table;
  table.devDisk_ = std::move(devDisk);
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // id parent major:minor root mountpoint options [optional fields...] - type source superoptions
    std::istringstream fields(line);
    std::string id, parent, devText, root, point;
    if (!(fields >> id >> parent >> devText >> root >> point)) continue;
    std::string word;
    // The number of optional fields varies, so this skips ahead to the "-" separator. On a line
    // without one, word keeps the last field read and the line is dropped.
    while (fields >> word && word != "-") {
    }
    if (word != "-") continue;
    std::string type, source;
    if (!(fields >> type >> source)) continue;
    const auto colon = devText.find(':');
    if (colon == std::string::npos) continue;
    unsigned major = 0, minor = 0;
    // stoul throws for text that is no number or is out of range; such a line is skipped and the
    // rest is still read.
    try {
      major = static_cast<unsigned>(std::stoul(devText.substr(0, colon)));
      minor = static_cast<unsigned>(std::stoul(devText.substr(colon + 1)));
    } catch (const std::exception&) {
      continue;
    }
    MountEntry entry;
    entry.device = static_cast<std::uint64_t>(makedev(major, minor));
    // Decoded only after the line was split, since a decoded space would otherwise break a path
    // into two fields.
    entry.root = unescapeOctal(root);
    entry.mountPoint = unescapeOctal(point);
    entry.fsType = unescapeOctal(type);
    entry.source = unescapeOctal(source);
    if (!entry.mountPoint.is_absolute()) continue;
    table.entries_.push_back(std::move(entry));
  }
  return table;
}

std::optional<MountEntry> MountTable::mountFor(const fs::path& path) const {
  const std::string target = normal(path);
  const MountEntry* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& entry : entries_) {
    const std::string point = normal(entry.mountPoint);
    if (!isInside(target, point)) continue;
    // The longest mount point wins: for "/home/a", "/home" (5) beats "/" (1). With equal lengths
    // the later entry wins, as a later mount on the same point covers the earlier one.
    if (!best || point.size() >= bestLength) {
      best = &entry;
      bestLength = point.size();
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

VolumeIdentity MountTable::identify(const MountEntry& entry) const {
  VolumeIdentity identity;
  // The prefix keeps the two forms of id apart. Without a UUID link the id falls back to type and
  // source, as in "source:tmpfs:tmpfs".
  if (const std::string uuid = linkNameFor(devDisk_ / "by-uuid", entry.device); !uuid.empty()) {
    identity.id = "uuid:" + uuid;
  } else {
    identity.id = "source:" + entry.fsType + ":" + entry.source;
  }
  identity.label = linkNameFor(devDisk_ / "by-label", entry.device);
  return identity;
}

std::optional<MountEntry> MountTable::find(std::string_view id, std::string_view root) const {
  std::optional<MountEntry> found;
  for (const auto& entry : entries_) {
    // The root is compared first because identify searches directories on disk.
    if (entry.root == root && identify(entry).id == id) found = entry;
  }
  return found;
}

bool MountTable::hasMountAtOrBelow(const fs::path& folder) const {
  const std::string base = normal(folder);
  for (const auto& entry : entries_) {
    // The arguments are the other way round from mountFor: here the mount point must lie in the
    // folder, so for "/media" a mount at "/media/stick" counts and one at "/" doesn't.
    if (isInside(normal(entry.mountPoint), base)) return true;
  }
  return false;
}

}  // namespace kelmora
