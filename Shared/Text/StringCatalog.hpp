#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The interface texts of one locale, looked up by dotted key. A catalogue file is one JSON object whose
// members map a key either to its text or, for a text that depends on a count, to its plural variants
// by CLDR category ({"one": "%lld photo", "other": "%lld photos"}; "other" is required, "zero", "two",
// "few" and "many" are optional). A count key carries its placeholders in the key itself
// ("count.files_received %lld"). Tables are searched in order (most specific locale first, English
// last), and a key found in none reads as itself. Immutable after construction; any thread.
class StringCatalog {
 public:
  enum class Error { unreadable, malformed };

  struct Entry {
    std::string text;                                        // the text, or the "other" variant
    std::map<std::string, std::string, std::less<>> plural;  // CLDR category -> text; empty for plain texts
  };
  using Table = std::map<std::string, Entry, std::less<>>;

  // An empty catalogue for "en_US": every key reads as itself.
  StringCatalog();
  StringCatalog(std::string locale, std::vector<Table> tables);

  // One table from catalogue JSON; `malformed` for anything but an object of texts and variant objects
  // with an "other" text.
  static std::expected<Table, Error> parseTable(std::string_view json);
  // One table from a file; `unreadable` when it cannot be read.
  static std::expected<Table, Error> readTable(const std::filesystem::path& file);

  // The user's locale as ICU found it in the environment (LC_ALL, LC_MESSAGES, LANG): "de_DE",
  // "en_US_POSIX" for the C locale.
  static std::string defaultLocale();

  // The file names to try for `locale`, most specific first: "de_CH.json", "de.json", then "en.json".
  static std::vector<std::string> tableFileNames(std::string_view locale);

  // The text of `key`; for a key with plural variants its "other" variant.
  std::string text(std::string_view key) const;
  // The variant of `key` that the locale's plural rule picks for `count`; "other" when that category
  // is missing; a plain text as it is.
  std::string text(std::string_view key, std::int64_t count) const;
  bool contains(std::string_view key) const;

  // ICU locale name used for plural rules and number formats, e.g. "en_US".
  const std::string& locale() const noexcept { return locale_; }

 private:
  const Entry* find(std::string_view key) const;

  std::string locale_;
  std::vector<Table> tables_;
};

}  // namespace kelmora
