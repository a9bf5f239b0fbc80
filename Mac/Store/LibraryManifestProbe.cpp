/*
 * Takes two fields out of a library's manifest and checks only their form, so a caller gets both
 * values or nothing and must judge the version number itself.
 */
#include "Mac/Store/LibraryManifestProbe.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

std::optional<LibraryManifestProbe> LibraryManifestProbe::read(const std::filesystem::path& root) {
  auto text = FileSystem::readTextFile(root / "library.json", 1024 * 1024);
  if (!text) return std::nullopt;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto id = parsed->find("libraryID");
  auto version = parsed->find("formatVersion");
  // The type checks come before the get calls below, which throw on a wrong type; a version
  // written as 2.0 or "2" is refused, 2 passes.
  if (id == parsed->end() || !id->is_string() || version == parsed->end() || !version->is_number_integer()) {
    return std::nullopt;
  }
  auto uuid = UUID::parse(id->get<std::string>());
  if (!uuid) return std::nullopt;
  return LibraryManifestProbe{*uuid, version->get<std::int64_t>()};
}

}  // namespace kelmora
