#pragma once

#include <string>
#include <variant>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What a geometry editor is editing: a standardization reference (by its id) or a photo of the
// shooting (by its photo id). Two subjects are equal when they are the same kind with the same id.
struct ShootingGeometryEditorSubject {
  struct Reference {
    UUID id;
    bool operator==(const Reference&) const = default;
  };
  struct Photo {
    std::string id;
    bool operator==(const Photo&) const = default;
  };

  std::variant<Reference, Photo> kind;

  static ShootingGeometryEditorSubject reference(UUID id) { return {Reference{id}}; }
  static ShootingGeometryEditorSubject photo(std::string id) { return {Photo{std::move(id)}}; }

  bool operator==(const ShootingGeometryEditorSubject&) const = default;
};

}  // namespace kelmora
