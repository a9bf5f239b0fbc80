// Guards against interface texts that show as their bare key: every catalog key the application's
// sources name (in `L` calls and as key literals handed to the receiver's and the stores' notices) must
// have an English text in resources/strings/en.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return fs::path(source ? source : ".");
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct Catalog {
  std::set<std::string> keys;
  std::set<std::string> namespaces;  // first segments ("mac", "shooting", …)

  // A count key is named by its prefix in code ("count.files_received" for "count.files_received %lld").
  bool has(const std::string& key) const {
    if (keys.contains(key)) return true;
    const auto next = keys.lower_bound(key + " %");
    return next != keys.end() && next->starts_with(key + " %");
  }
};

Catalog englishCatalog() {
  Catalog catalog;
  const auto table = nlohmann::json::parse(readFile(sourceRoot() / "resources" / "strings" / "en.json"));
  for (const auto& [key, value] : table.items()) {
    catalog.keys.insert(key);
    catalog.namespaces.insert(key.substr(0, key.find('.')));
  }
  return catalog;
}

// Key literals whose last segment is one of these are file names ("shooting.json"), not keys.
bool isFileName(const std::string& literal) {
  static const std::set<std::string> extensions = {"json", "jpg", "jpeg",  "heic",
                                                   "png",  "tmp", "plist", "txt"};
  return extensions.contains(literal.substr(literal.rfind('.') + 1));
}

// Every key-shaped literal of the sources: L::text("…"), L::format("…"), L::count("…") and any other
// dotted literal in a namespace the catalog uses, with the file it comes from.
std::vector<std::pair<std::string, std::string>> namedKeys(const Catalog& catalog) {
  static const std::regex literal(R"re("([a-z][a-z_]*(?:\.[A-Za-z0-9_]+)+(?: %(?:lld|@))*)")re");
  // User-defaults keys are declared as DefaultsKey and are no interface texts.
  static const std::regex defaultsKey(R"re(DefaultsKey<[^>]*>\s+\w+\{"([^"]+)")re");
  std::set<std::string> defaultsKeys;
  std::vector<std::pair<fs::path, std::string>> sources;
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / "Mac")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    sources.emplace_back(entry.path(), readFile(entry.path()));
    const std::string& text = sources.back().second;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), defaultsKey); it != std::sregex_iterator();
         ++it) {
      defaultsKeys.insert((*it)[1]);
    }
  }
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& [path, text] : sources) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator();
         ++it) {
      const std::string key = (*it)[1];
      if (!catalog.namespaces.contains(key.substr(0, key.find('.'))) || isFileName(key) ||
          defaultsKeys.contains(key)) {
        continue;
      }
      found.emplace_back(key, fs::relative(path, sourceRoot()).string());
    }
  }
  return found;
}

TEST(CatalogKeyCoverageTest, EveryKeyTheSourcesNameHasAnEnglishText) {
  const Catalog catalog = englishCatalog();
  const auto keys = namedKeys(catalog);
  // The scan itself must see the sources, or it would pass on nothing.
  ASSERT_TRUE(
      std::ranges::any_of(keys, [](const auto& found) { return found.first == "mac.status.paired"; }));
  for (const auto& [key, file] : keys) {
    EXPECT_TRUE(catalog.has(key)) << "\"" << key << "\" (named in " << file << ") has no text in en.json";
  }
}

TEST(CatalogKeyCoverageTest, ScanFindsKeysInTheFormsTheSourcesWrite) {
  Catalog catalog;
  catalog.keys = {"count.files_received %lld", "mac.status.paired"};
  EXPECT_TRUE(catalog.has("count.files_received"));
  EXPECT_TRUE(catalog.has("mac.status.paired"));
  EXPECT_FALSE(catalog.has("mac.status"));
  EXPECT_FALSE(catalog.has("count.files"));
  EXPECT_TRUE(isFileName("shooting.json"));
  EXPECT_FALSE(isFileName("shooting.manage.liveFirst"));
}

}  // namespace
}  // namespace kelmora
