/*
 * Finds desktop entries by walking the XDG application folders in order, the user's own folder
 * before the system ones, so an earlier folder takes precedence. The full listing turns each
 * file's relative path into an ID, claims that ID for the first folder that has it, and only then
 * parses the file to see whether it should be shown. Looking up a single ID parses nothing: it
 * tests the places where such a file could lie and returns a path, even for an entry the listing
 * would leave out.
 */
#include "Platform/Workspace/DesktopApplications.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace kelmora::DesktopApplications {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one give the same result, so callers need only test empty().
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// "\r" is in the set for files with CRLF line ends; getline has already taken the "\n".
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Empty items are dropped, so "image/png;image/jpeg;" gives two types, and so does the same list
// without its last ";".
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> items;
  std::string current;
  for (char c : text) {
    if (c == ';') {
      if (!current.empty()) items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

}  // namespace

std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> folders;
  std::string dataHome = environment("XDG_DATA_HOME");
  if (dataHome.empty() || dataHome.front() != '/') {
    const std::string home = environment("HOME");
    if (!home.empty()) dataHome = home + "/.local/share";
  }
  if (!dataHome.empty()) folders.push_back(fs::path(dataHome) / "applications");
  std::string dirs = environment("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // The "<=" and the clamp to size() let the last item through and then end the loop: for "/a:/b"
  // (size 5), start goes 0, 3, 6. Empty and relative items are skipped.
  while (start <= dirs.size()) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') folders.push_back(fs::path(dir) / "applications");
    start = end + 1;
  }
  return folders;
}

std::optional<DesktopApplication> read(const fs::path& desktopFile, std::string desktopID) {
  std::ifstream in(desktopFile);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  bool inEntry = false;
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      // Any other group header switches collecting off, so the Name or Exec of an action group
      // cannot stand in for one the entry lacks.
      inEntry = text == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    // Only the first "=" splits, so "Exec=app --mode=x" keeps "app --mode=x" as its value.
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    // The first of two equal keys wins. "Name[de]" is a key of its own and never replaces "Name".
    values.try_emplace(trimmed(std::string_view(text).substr(0, equals)),
                       trimmed(std::string_view(text).substr(equals + 1)));
  }
  auto value = [&](const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  if (value("Type") != "Application" || value("Name").empty() || value("Exec").empty()) return std::nullopt;
  if (value("Hidden") == "true" || value("NoDisplay") == "true") return std::nullopt;
  return DesktopApplication{desktopFile, std::move(desktopID), value("Name"), splitList(value("MimeType"))};
}

std::vector<DesktopApplication> installed() {
  std::vector<DesktopApplication> applications;
  std::set<std::string> seen;
  for (const auto& folder : applicationFolders()) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A folder that does not exist is ordinary here and just adds nothing.
    if (error) continue;
    std::vector<std::pair<std::string, fs::path>> found;
    for (const auto& entry : it) {
      if (entry.path().extension() != ".desktop" || !entry.is_regular_file(error)) continue;
      std::string id = entry.path().lexically_relative(folder).generic_string();
      std::replace(id.begin(), id.end(), '/', '-');
      found.emplace_back(std::move(id), entry.path());
    }
    // Directory order is unspecified; sorting makes the result repeatable when two files of one
    // folder map to the same ID, as "a/b.desktop" and "a-b.desktop" do.
    std::sort(found.begin(), found.end());
    for (auto& [id, file] : found) {
      if (!seen.insert(id).second) continue;  // hidden by an earlier folder, shown or not
      if (auto application = read(file, id)) applications.push_back(std::move(*application));
    }
  }
  // Names compare by byte, so "Zed" comes before "eog"; equal names keep their folder and ID
  // order.
  std::stable_sort(applications.begin(), applications.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return applications;
}

std::optional<fs::path> find(std::string_view desktopID) {
  // An ID is no path: refusing "/" and a leading "." keeps something like "../x.desktop" from
  // leading out of the folders.
  if (desktopID.empty() || desktopID.find('/') != std::string_view::npos || desktopID.front() == '.')
    return std::nullopt;
  for (const auto& folder : applicationFolders()) {
    std::error_code error;
    const fs::path direct = folder / std::string(desktopID);
    if (fs::is_regular_file(direct, error)) return direct;
    // "org-example-App.desktop" may also live at "org/example-App.desktop".
    std::string id(desktopID);
    // Each pass turns one dash into a slash: "org/example-App.desktop" is tried first, then
    // "org-example/App.desktop".
    for (std::size_t at = id.find('-'); at != std::string::npos; at = id.find('-', at + 1)) {
      std::string nested = id;
      nested[at] = '/';
      if (fs::is_regular_file(folder / nested, error)) return folder / nested;
    }
  }
  return std::nullopt;
}

}  // namespace kelmora::DesktopApplications
