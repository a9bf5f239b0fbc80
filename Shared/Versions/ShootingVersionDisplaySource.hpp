/*
 * Holds the choice of what to show for a version as a variant of three types, so a path and a
 * reason for showing nothing can't both be present. The factory functions build each case.
 */
#pragma once

#include <string>
#include <variant>

namespace kelmora {

enum class ShootingVersionUnavailableReason { missingPrimary, missingPreview, unsupportedFormat };

// What the viewer shows for a version: its own file, its preview, or nothing and why.
struct ShootingVersionDisplaySource {
  // A type apart from PreviewFile although both hold one path: the variant tells them apart, and
  // equal paths in different cases compare unequal.
  struct PrimaryFile {
    std::string relativePath;
    bool operator==(const PrimaryFile&) const = default;
  };
  struct PreviewFile {
    std::string relativePath;
    bool operator==(const PreviewFile&) const = default;
  };
  struct Unavailable {
    ShootingVersionUnavailableReason reason = ShootingVersionUnavailableReason::missingPrimary;
    bool operator==(const Unavailable&) const = default;
  };

  // The first alternative is the default, so a value-initialised source is a PrimaryFile with an
  // empty path.
  std::variant<PrimaryFile, PreviewFile, Unavailable> value;

  static ShootingVersionDisplaySource primaryFile(std::string path) { return {PrimaryFile{std::move(path)}}; }
  static ShootingVersionDisplaySource previewFile(std::string path) { return {PreviewFile{std::move(path)}}; }
  static ShootingVersionDisplaySource unavailable(ShootingVersionUnavailableReason reason) {
    return {Unavailable{reason}};
  }
  bool operator==(const ShootingVersionDisplaySource&) const = default;
};

}  // namespace kelmora
