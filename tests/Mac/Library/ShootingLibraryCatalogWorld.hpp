/*
 * Builds a temporary folder tree with a default library and a store on it, and lets a test open
 * several catalogs in turn over the same store and support folder, which is how a restart is
 * played.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "tests/Mac/Library/FakeLibraryStore.hpp"
#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::test {

// A Pictures folder with a default package, a catalog folder and a store open on the default.
struct CatalogWorld {
  // Members initialise in this order: the paths need the folder, and the manifest is written
  // before the store opens its package. Declared first, the folder is also destroyed last.
  TempDir dir;
  std::filesystem::path pictures = dir / "Pictures";
  std::filesystem::path support = dir / "Support" / "Shooting Library";
  std::filesystem::path defaultPackage = pictures / "Kelmora Library.kelmoralibrary";
  KelmoraLibraryManifest defaultManifest = writeManifest(defaultPackage);
  FakeLibraryStore store{defaultPackage};

  std::unique_ptr<ShootingLibraryCatalog> open() {
    return std::make_unique<ShootingLibraryCatalog>(store, support, defaultPackage);
  }
  std::filesystem::path packagePath(const std::string& name) const {
    return dir / "Volumes" / (name + ".kelmoralibrary");
  }
  KelmoraLibraryManifest makeLibrary(const std::string& name) { return writeManifest(packagePath(name)); }
  std::filesystem::path catalogFile() const { return support / "known-libraries.json"; }
  // Flushing comes first, since a save may still be pending. A file that fails to decode is
  // reported and yields an empty value, so the test goes on.
  KnownLibrariesFile file(const ShootingLibraryCatalog& catalog) const {
    catalog.flushSaves();
    auto decoded = decodeKnownLibraries(readText(catalogFile()));
    EXPECT_TRUE(decoded);
    return decoded ? decoded->file : KnownLibrariesFile{};
  }
};

}  // namespace kelmora::test
