#pragma once

#include <expected>
#include <optional>

#include "Shared/Attributes/LiveShootingAttributeError.hpp"

namespace kelmora {

// Why the catalog editor's catalog did not reach the shooting. Only a save that returns no failure was
// stored and written; after any failure the stored shooting is as it was, so the editor keeps its edits.
struct EditableAttributesSaveFailure {
  enum class Kind {
    notLoaded,   // no loaded shooting has that ID (or its removal has begun)
    dropped,     // the identity guard refused the change
    notWritten,  // shooting.json could not be written; the store put the shooting back as it was
    refused,     // the engine refused the catalog; `refusal` says why
  };
  Kind kind = Kind::notLoaded;
  std::optional<LiveShootingAttributeError> refusal;
};

using EditableAttributesSaveResult = std::expected<void, EditableAttributesSaveFailure>;

}  // namespace kelmora
