#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmora::ShootingOverviewThumbnailCache {

// "manifest.json" of a thumbnail folder: {"version": 1, "photoIDs": [...]}.
struct Manifest {
  std::int64_t version = 1;
  std::vector<std::string> photoIDs;
};

// None when the file is missing, unreadable or does not decode (both keys required).
std::optional<Manifest> readManifest(const std::filesystem::path& directory);

// The thumbnail file of a photo in a folder (the overview thumbnail name: one safe component).
std::filesystem::path file(const std::filesystem::path& directory, const std::string& photoID);

// Brings the folder up to date: makes a thumbnail for each ID of `generate` that has a source (taking
// an existing file as made when `trustExisting`), then writes a manifest of the desired IDs whose file
// exists. Removed IDs only leave the manifest: their files are the photos' persistent thumbnails,
// which the overview does not own. Errors are skipped. Blocking.
void apply(const std::filesystem::path& directory, const std::vector<std::string>& desired,
           const std::vector<std::string>& generate,
           const std::map<std::string, std::filesystem::path>& sources, bool trustExisting);

// Copies the manifest and the files it lists into `mirror`, replacing what is there. Nothing when the
// folder has no readable manifest. Errors are skipped.
void mirror(const std::filesystem::path& directory, const std::filesystem::path& mirror);

}  // namespace kelmora::ShootingOverviewThumbnailCache
