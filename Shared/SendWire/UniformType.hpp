#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// A file's content type in the phone's vocabulary of type identifiers ("public.jpeg"), made from the
// MIME type this computer detects and the MIME types it is a kind of. The phone reads the identifier as
// a resource's type hint; the conformance list decides which photo-library rules hold. Pure value.
struct UniformType {
  std::string identifier;
  std::vector<std::string> conformsTo;  // the identifiers of its parents, nearest first

  // `other` is this type or one of its parents.
  bool conforms(std::string_view other) const;

  // The type of a MIME type, with the identifiers of `mimeAncestors` (any order) as its parents; none
  // when neither the MIME type nor an ancestor has an identifier. Parameters and case are ignored.
  static std::optional<UniformType> fromMime(std::string_view mimeType,
                                             const std::vector<std::string>& mimeAncestors = {});
  // The identifier of one MIME type alone; none when the table has none.
  static std::optional<std::string> identifierForMime(std::string_view mimeType);

  friend bool operator==(const UniformType&, const UniformType&) = default;
};

}  // namespace kelmora
