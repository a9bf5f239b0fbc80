#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

#include "Mac/Library/ShootingCopyReporter.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

enum class StoreError;

// The published state of one library copy, shown as a sheet. Every value built after the copy ends
// carries a new `id`, so a view can tell a new outcome from a repeated one.
struct ShootingTransferSheet {
  struct Phase {
    enum class Kind { copying, cancelling, cancelCleanupFailed, confirm, failed, deleteFailed };
    Kind kind = Kind::copying;
    ShootingTransferProgress progress;  // copying and cancelling
    std::string stagingPath;            // cancelCleanupFailed
    static Phase copying(ShootingTransferProgress p) { return {Kind::copying, p, {}}; }
    static Phase cancelling(ShootingTransferProgress p) { return {Kind::cancelling, p, {}}; }
    static Phase cancelCleanupFailed(std::string path) {
      return {Kind::cancelCleanupFailed, {}, std::move(path)};
    }
    static Phase of(Kind kind) { return {kind, {}, {}}; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };
  UUID id = UUID::random();
  Phase phase;
  std::string shootingName;
  std::string libraryName;
  std::string destinationPath;  // the target library root, lexically normal
  friend bool operator==(const ShootingTransferSheet&, const ShootingTransferSheet&) = default;
};

// The cancellation flag of one library copy, shared between the main queue and the copying thread.
class ShootingTransferCancellation {
 public:
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
};

// A cancelled copy whose staging folder could not be removed; the path is shown so the user can.
struct ShootingTransferCleanupFailure {
  std::string stagingPath;
  friend bool operator==(const ShootingTransferCleanupFailure&,
                         const ShootingTransferCleanupFailure&) = default;
};

using ShootingLibraryCopyError =
    std::variant<StoreError, ShootingStorageError, ShootingTransferCleanupFailure>;

// What a finished library copy left: the source, untouched, and its copy in the target library, which
// still bears the source's identity until it is kept or the source is deleted.
struct LibraryReceipt {
  UUID sourceSessionID;
  std::filesystem::path sourceContainer;
  std::filesystem::path destinationRoot;
  std::filesystem::path destinationContainer;
  friend bool operator==(const LibraryReceipt&, const LibraryReceipt&) = default;
};

}  // namespace kelmora
