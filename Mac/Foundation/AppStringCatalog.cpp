/*
 * Finds the folder of the text tables, loads the tables of one locale and keeps the resulting
 * catalogue in a single slot shared by the process. current() fills the slot through directory()
 * and load(), install() replaces its content, and both do so under the slot's mutex. Readers get a
 * shared pointer to a const catalogue, so one they already hold stays valid after a replacement.
 */
#include "Mac/Foundation/AppStringCatalog.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "Platform/Log/Logger.hpp"

namespace kelmora::AppStringCatalog {

namespace {

const Logger& logger() {
  static const Logger* log = new Logger("app.kelmora", "strings");
  return *log;
}

struct Slot {
  std::mutex mutex;
  std::shared_ptr<const StringCatalog> catalog;
};

// Allocated once and never deleted, so the mutex and the catalogue can still be used by code that
// runs during static destruction.
Slot& slot() {
  static Slot* shared = new Slot;
  return *shared;
}

bool isDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> directory() {
  if (const char* overridden = std::getenv("KELMORA_STRINGS_DIR"); overridden && *overridden) {
    const std::filesystem::path path(overridden);
    if (isDirectory(path)) return path;
    return std::nullopt;
  }
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const std::filesystem::path relative = std::filesystem::path("share") / "kelmora" / "strings";
  // For a program at /opt/k/bin/app this tries /opt/k/bin/share/kelmora/strings, then
  // /opt/k/share/kelmora/strings.
  for (const auto& base : {program.parent_path(), program.parent_path().parent_path()}) {
    if (const auto candidate = base / relative; isDirectory(candidate)) return candidate;
  }
  return std::nullopt;
}

StringCatalog load(const std::filesystem::path& folder, std::string_view locale) {
  std::vector<StringCatalog::Table> tables;
  for (const auto& name : StringCatalog::tableFileNames(locale)) {
    const auto file = folder / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    auto table = StringCatalog::readTable(file);
    if (!table) {
      logger().error("STRINGS table skipped",
                     {logPublic("name", name), logPrivate("folder", folder.string()),
                      logPublic("reason", table.error() == StringCatalog::Error::malformed ? "malformed"
                                                                                           : "unreadable")});
      continue;
    }
    // Tables keep the order of tableFileNames(); a skipped one leaves no gap.
    tables.push_back(std::move(*table));
  }
  return StringCatalog(std::string(locale), std::move(tables));
}

std::shared_ptr<const StringCatalog> current() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  // Loading happens under the lock, so threads that arrive together load once. A null pointer
  // given to install() empties the slot, and the next call loads again.
  if (!s.catalog) {
    const std::string locale = StringCatalog::defaultLocale();
    if (const auto folder = directory()) {
      s.catalog = std::make_shared<const StringCatalog>(load(*folder, locale));
    } else {
      logger().error("STRINGS catalogue folder missing", {logPublic("locale", locale)});
      // The empty catalogue is stored as well, so later calls neither search for the folder again
      // nor repeat the error line.
      s.catalog = std::make_shared<const StringCatalog>(locale, std::vector<StringCatalog::Table>{});
    }
  }
  return s.catalog;
}

void install(std::shared_ptr<const StringCatalog> catalog) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  s.catalog = std::move(catalog);
}

}  // namespace kelmora::AppStringCatalog
