#pragma once
// Puts encoded bytes on disk under a name that did not exist, never leaving a half-written file under
// the final name and never replacing a file.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Mac/Conversion/ImageConvertWebPPackets.hpp"
#include "Shared/Conversion/ImageConvertError.hpp"

namespace kelmora {

namespace ImageConvertPublication {

// `folder`/`filename`, or the first collision name (photo-2.jpg, photo-3.jpg, ...) at whose path nothing
// exists. Only a proposal: publishing claims the name with a never-replace move.
std::filesystem::path uniqueURL(const std::filesystem::path& folder, const std::string& filename);

// A fresh "kelmora-convert-<UUID>.tmp" inside `folder` itself, so the final move stays on one volume.
std::filesystem::path temporaryOutputURL(const std::filesystem::path& folder);

// Removes the item only when its name is a converter temporary name; errors are ignored.
void removeOwnTemporary(const std::filesystem::path& url);

enum class VisibilityOutcome { confirmedVisible, unsupported, stillHidden, correctionFailed };

// readHidden gives the flag, nothing when the file system has none, or an error; clearHidden reports
// whether unhiding worked.
VisibilityOutcome resolveVisibility(
    const std::function<std::expected<std::optional<bool>, int>()>& readHidden,
    const std::function<bool()>& clearHidden);

// Whether a file manager hides the file at `url`: its name starts with a dot, or its folder's ".hidden"
// file lists it. Read afresh from disk on every call; an errno when the file or that list cannot be read.
std::expected<std::optional<bool>, int> freshIsHidden(const std::filesystem::path& url);

struct Outcome {
  std::optional<std::filesystem::path> outputURL;  // finalURL once the file is there
  std::optional<ImageConvertError> error;
};

// Writes `data` to `tempURL` (created exclusively, synced), asks `isCancelled`, then moves it to
// `finalURL` without replacing anything. When another file took that name after it was chosen, the job
// ends in writeFailed and that file is left alone. Every path that does not publish removes the
// temporary file.
// A published file that stays hidden (a name with a leading dot, or a ".hidden" entry that cannot be
// removed) stays in place and is reported with writeFailed.
// Errors: writeFailed (foreign temporary name, write or move failure), cancelled. Runs on the caller's
// thread; reports "write_temp" and "move_final" to the benchmark probe.
Outcome publishEncodedOutput(const ImageConvertBytes& data, const std::filesystem::path& tempURL,
                             const std::filesystem::path& finalURL, const std::function<bool()>& isCancelled);

}  // namespace ImageConvertPublication

}  // namespace kelmora
