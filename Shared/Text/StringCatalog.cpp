/*
 * Parses catalogue JSON into tables and answers text lookups from them. Table data enters through
 * parseTable, which readTable also uses for file contents, and reaches the lookups through the
 * constructor, where the order of the tables decides which one wins. Both text overloads go
 * through find, and the counted one also asks ICU for the plural category in the catalogue's
 * locale. A missing key comes back as its own text, so a lookup has no failure result.
 */
#include "Shared/Text/StringCatalog.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kelmora {

namespace {

bool isPluralCategory(std::string_view name) {
  return name == "zero" || name == "one" || name == "two" || name == "few" || name == "many" ||
         name == "other";
}

// Falls back to "other" because parseTable makes sure that every plural entry has it. In en_US, 1
// gives "one" and 5 gives "other".
std::string pluralCategory(std::string_view locale, std::int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(std::string(locale).c_str()), status));
  if (U_FAILURE(status) || !rules) return "other";
  std::string out;
  rules->select(static_cast<double>(count)).toUTF8String(out);
  return out;
}

}  // namespace

StringCatalog::StringCatalog() : locale_("en_US") {}

StringCatalog::StringCatalog(std::string locale, std::vector<Table> tables)
    : locale_(std::move(locale)), tables_(std::move(tables)) {}

std::expected<StringCatalog::Table, StringCatalog::Error> StringCatalog::parseTable(std::string_view json) {
  // With exceptions turned off by the last argument, bad syntax gives a discarded value instead of
  // a throw.
  const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::unexpected(Error::malformed);
  Table table;
  for (const auto& [key, value] : document.items()) {
    Entry entry;
    if (value.is_string()) {
      entry.text = value.get<std::string>();
    } else if (value.is_object()) {
      for (const auto& [category, variant] : value.items()) {
        // One unknown category or non-string variant rejects the whole table, not just its entry.
        if (!isPluralCategory(category) || !variant.is_string()) return std::unexpected(Error::malformed);
        entry.plural.emplace(category, variant.get<std::string>());
      }
      const auto other = entry.plural.find("other");
      if (other == entry.plural.end()) return std::unexpected(Error::malformed);
      // Copying the "other" text here gives both text overloads their fallback without another
      // search of the variants.
      entry.text = other->second;
    } else {
      return std::unexpected(Error::malformed);
    }
    table.emplace(key, std::move(entry));
  }
  return table;
}

std::expected<StringCatalog::Table, StringCatalog::Error> StringCatalog::readTable(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(Error::unreadable);
  std::ostringstream contents;
  // An empty file sets the fail state on contents, not on in, so it reaches parseTable as an empty
  // string and is reported as malformed.
  contents << in.rdbuf();
  if (in.bad()) return std::unexpected(Error::unreadable);
  return parseTable(contents.str());
}

std::string StringCatalog::defaultLocale() {
  return icu::Locale::getDefault().getName();
}

// "de-CH.UTF-8" is cut to "de-CH", becomes "de_CH" and gives de_CH.json, de.json and en.json.
// "C.UTF-8" gives en.json alone.
std::vector<std::string> StringCatalog::tableFileNames(std::string_view locale) {
  // An ICU or POSIX name: language, then optional script/region parts, maybe ".UTF-8" or "@euro".
  std::string name(locale.substr(0, locale.find_first_of(".@")));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  std::vector<std::string> names;
  auto add = [&names](const std::string& stem) {
    if (stem.empty() || stem == "C" || stem == "POSIX") return;
    const std::string file = stem + ".json";
    for (const auto& n : names) {
      // For "en_US" the language part and the final fallback are both "en", so the second is
      // dropped.
      if (n == file) return;
    }
    names.push_back(file);
  };
  add(name);
  add(name.substr(0, name.find('_')));
  add("en");
  return names;
}

const StringCatalog::Entry* StringCatalog::find(std::string_view key) const {
  for (const auto& table : tables_) {
    // The first table with the key supplies the whole entry; variants are not merged with those of
    // later tables.
    if (const auto it = table.find(key); it != table.end()) return &it->second;
  }
  return nullptr;
}

bool StringCatalog::contains(std::string_view key) const {
  return find(key) != nullptr;
}

std::string StringCatalog::text(std::string_view key) const {
  const Entry* entry = find(key);
  return entry ? entry->text : std::string(key);
}

std::string StringCatalog::text(std::string_view key, std::int64_t count) const {
  const Entry* entry = find(key);
  if (!entry) return std::string(key);
  if (entry->plural.empty()) return entry->text;
  // The category follows locale_ even if the entry came from another language's table. In Polish,
  // 3 gives "few", which an English entry with only "one" and "other" lacks, so its "other" text
  // is used.
  const auto variant = entry->plural.find(pluralCategory(locale_, count));
  return variant == entry->plural.end() ? entry->text : variant->second;
}

}  // namespace kelmora
