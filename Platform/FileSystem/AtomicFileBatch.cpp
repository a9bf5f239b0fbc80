#include "Platform/FileSystem/AtomicFileBatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include <fmt/format.h>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

fs::path batchFolderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

struct StagedBatchFile {
  FileHandle handle;
  fs::path temporary;
  const fs::path* target;
};

void discardStaged(std::vector<StagedBatchFile>& staged) {
  for (auto& file : staged) {
    // A staged temporary being discarded: it is unlinked next.
    (void)file.handle.close();
    ::unlink(file.temporary.c_str());
  }
}

}  // namespace

void AtomicFileBatch::add(fs::path path, std::string bytes, std::optional<mode_t> mode) {
  files_.push_back({std::move(path), std::move(bytes), mode});
}

void AtomicFileBatch::add(fs::path path, const std::vector<std::uint8_t>& bytes, std::optional<mode_t> mode) {
  add(std::move(path), std::string(bytes.begin(), bytes.end()), mode);
}

std::expected<void, FileSystemError> AtomicFileBatch::commit() {
  std::vector<Pending> files = std::move(files_);
  files_.clear();
  for (const auto& file : files) {
    if (!FileSystem::isSafeComponent(file.path.filename().native()))
      return std::unexpected(FileSystemError::unsafeName);
  }
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::vector<StagedBatchFile> staged;
  staged.reserve(files.size());
  auto fail = [&](FileSystemError error) -> std::expected<void, FileSystemError> {
    discardStaged(staged);
    return std::unexpected(error);
  };

  // Written, and their writeback started, one after the other without waiting.
  for (const auto& file : files) {
    std::optional<mode_t> finalMode = file.mode;
    if (!finalMode) {
      if (struct stat old{}; ::stat(file.path.c_str(), &old) == 0) finalMode = old.st_mode & 07777;
    }
    const std::string base = file.path.filename().native().substr(0, 200);
    const std::uint64_t tag = random();
    auto claimed = FileSystem::claimUniqueName(
        batchFolderOf(file.path), base, "",
        [tag](std::string_view stem, std::string_view, int index) {
          return fmt::format(".{}.tmp-{:016x}{:x}", stem, tag, index);
        },
        16, finalMode ? 0600 : 0644);
    if (!claimed) return fail(claimed.error());
    fs::path temporary = claimed->path();
    staged.push_back({std::move(*claimed), std::move(temporary), &file.path});
    FileHandle& handle = staged.back().handle;
    if (auto written = handle.write(file.bytes); !written) return fail(written.error());
    if (finalMode && ::fchmod(handle.fd(), *finalMode) != 0) return fail(fileSystemErrorFromErrno(errno));
    // Only starts the writeback early; the fsync of the commit reports failures.
    (void)::sync_file_range(handle.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // Each is synced before its name is trusted; after the first, the journal has most of them already.
  for (auto& file : staged) {
    if (auto synced = file.handle.sync(); !synced) return fail(synced.error());
    if (auto closed = file.handle.close(); !closed) return fail(closed.error());
  }
  std::set<fs::path> folders;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const fs::path& target = *staged[i].target;
    int error = FileSystemFaults::check(FileOperation::rename, target);
    if (error == 0 && ::rename(staged[i].temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
      for (std::size_t j = i; j < staged.size(); ++j) ::unlink(staged[j].temporary.c_str());
      // The batch fails with the rename's error either way; the syncs only make what went before durable.
      for (const auto& folder : folders) (void)FileSystem::syncDirectory(folder);
      return std::unexpected(fileSystemErrorFromErrno(error));
    }
    folders.insert(batchFolderOf(target));
  }
  // The names become durable here, once per folder.
  for (const auto& folder : folders) (void)FileSystem::syncDirectory(folder);
  return {};
}

}  // namespace kelmora
