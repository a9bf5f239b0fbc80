/*
 * Finds which installed applications can open a set of files and puts them in menu order.
 * applicationsOpeningAll() takes the first existing file's list from applications(), which leaves
 * the ordering to ordered(), and then removes what the other files' types do not list. Desktop
 * entry paths serve as the identity, compared as normalised strings, so both sides of a comparison
 * have to pass through standardized().
 */
#include "Mac/Workspace/Views/ShootingOpenWithCatalog.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "Platform/Workspace/OpenWithApplications.hpp"

namespace kelmora::ShootingOpenWithCatalog {

namespace fs = std::filesystem;

namespace {

// The path is tidied as text only, without asking the disk: /a/b/../x.desktop becomes
// /a/x.desktop, while a symbolic link and its target stay different.
std::string standardized(const fs::path& path) {
  return path.lexically_normal().string();
}

Application entry(const OpenWithApplication& app) {
  return {app.desktopFile, app.name, app.iconName};
}

bool isPresent(const fs::path& file) {
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing, so such a file
  // is treated as absent.
  return !file.empty() && fs::exists(file, error);
}

}  // namespace

// Given the default /d and the list /b "App 10", /d "Draw", /a "App 9", the result is /d, /a, /b.
// For a repeated path the first name given is the one sorted by.
std::vector<std::string> ordered(const std::optional<std::string>& defaultPath,
                                 const std::vector<Compatible>& compatible) {
  std::vector<std::string> head;
  if (defaultPath && !defaultPath->empty()) head.push_back(*defaultPath);
  std::vector<std::string> rest;
  std::map<std::string, QString> names;
  for (const auto& [path, name] : compatible) {
    names.try_emplace(path, QString::fromStdString(name));
    if (head.empty() || path != head.front()) rest.push_back(path);
  }
  // The "C" locale has no collation of its own (Qt compares code units there and ignores numeric
  // mode); the interface's first language stands in for it.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator{locale};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  auto nameOf = [&](const std::string& path) {
    auto it = names.find(path);
    return it == names.end() ? QString::fromStdString(path) : it->second;
  };
  std::stable_sort(rest.begin(), rest.end(), [&](const std::string& a, const std::string& b) {
    return collator.compare(nameOf(a), nameOf(b)) < 0;
  });
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const auto* list : {&head, &rest})
    for (const auto& path : *list)
      if (seen.insert(path).second) result.push_back(path);
  return result;
}

std::vector<Application> applications(const fs::path& file) {
  const auto found = OpenWithApplications::applications(file);
  if (!found) return {};
  std::vector<Compatible> compatible;
  std::map<std::string, Application> lookup;
  for (const auto& app : found->all) {
    const std::string path = standardized(app.desktopFile);
    compatible.push_back({path, app.name});
    lookup.try_emplace(path, entry(app));
  }
  std::optional<std::string> defaultPath;
  if (found->defaultApplication) {
    defaultPath = standardized(found->defaultApplication->desktopFile);
    // The default's own entry replaces one listed under the same path, and a default the list
    // lacks is added, so the lookup below finds it when ordered() puts it first.
    lookup.insert_or_assign(*defaultPath, entry(*found->defaultApplication));
  }
  std::vector<Application> result;
  for (const auto& path : ordered(defaultPath, compatible))
    if (auto it = lookup.find(path); it != lookup.end()) result.push_back(it->second);
  return result;
}

std::vector<Application> applicationsOpeningAll(const std::vector<fs::path>& files) {
  std::vector<fs::path> kept;
  for (const auto& file : files)
    if (isPresent(file)) kept.push_back(file);
  if (kept.empty()) return {};
  std::vector<Application> first = applications(kept.front());
  if (kept.size() == 1) return first;
  // Paths shared so far. Both sides are std::set, which gives set_intersection the sorted input it
  // needs. {a, b, c} met by {b, c} and then {c, d} shrinks to {c}; the loop stops early once
  // nothing is left.
  std::set<std::string> common;
  for (const auto& app : first) common.insert(standardized(app.url));
  for (std::size_t i = 1; i < kept.size() && !common.empty(); ++i) {
    std::set<std::string> theirs;
    // Only what the file's type lists: a further file's default application is not consulted.
    if (const auto found = OpenWithApplications::applications(kept[i]))
      for (const auto& app : found->all) theirs.insert(standardized(app.desktopFile));
    std::set<std::string> both;
    std::set_intersection(common.begin(), common.end(), theirs.begin(), theirs.end(),
                          std::inserter(both, both.begin()));
    common = std::move(both);
  }
  // Filtering the first list keeps its order. Its default stays only if the other files' types
  // list it too.
  std::erase_if(first, [&](const Application& app) { return !common.contains(standardized(app.url)); });
  return first;
}

}  // namespace kelmora::ShootingOpenWithCatalog
