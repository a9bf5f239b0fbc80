#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// The one way this program touches files whose loss would hurt: atomic replacement, moves and links
// that never replace, exclusive creation, claimed (never probed) unique names, the safe-name check for
// names from peers and files, and keeping unreadable files aside. Every call is thread-safe and blocking
// (run it off the main queue for large files); failures are reported, never thrown.
class FileSystem {
 public:
  // Picks the file name for the `index`-th attempt (1, 2, 3, ...) of a unique-name claim. `extension` is
  // without its dot and may be empty.
  using NamingRule = std::function<std::string(std::string_view stem, std::string_view extension, int index)>;

  // The rule "stem.ext", "stem-2.ext", "stem-3.ext", ...
  static std::string defaultNaming(std::string_view stem, std::string_view extension, int index);

  // True when `name` can be used as one path component: not empty, at most 255 bytes, no "/" or NUL,
  // not "." or "..". Every name that comes from a peer or a file passes this before it joins a path.
  static bool isSafeComponent(std::string_view name) noexcept;

  // Replaces `path` with `bytes`: writes a uniquely named temporary file in the same folder (created
  // O_EXCL|O_NOFOLLOW), syncs it, renames it over `path` and syncs the folder. On any failure the old
  // file is untouched and the temporary file is gone. `mode` defaults to the old file's mode, or 0644
  // less the umask for a new file. A symbolic link at `path` is replaced, not followed. A failure to sync the
  // folder after the rename is not reported: the new contents are then in place, only their durability across
  // a power cut is not confirmed.
  [[nodiscard]] static std::expected<void, FileSystemError> writeAtomically(
      const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
      std::optional<mode_t> mode = std::nullopt);
  [[nodiscard]] static std::expected<void, FileSystemError> writeAtomically(
      const std::filesystem::path& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);
  // The same, for content made piece by piece (a file larger than one would hold in memory at once):
  // `produce` hands each piece in order to the writer it gets, which answers false once a write failed.
  // When `produce` returns false the old file is untouched and the call fails with `io`, or with the
  // write's own error.
  using PieceWriter = std::function<bool(std::string_view piece)>;
  [[nodiscard]] static std::expected<void, FileSystemError> writeAtomicallyInPieces(
      const std::filesystem::path& path, const std::function<bool(const PieceWriter& write)>& produce,
      std::optional<mode_t> mode = std::nullopt);

  // Reads a whole file (following symbolic links). Fails with tooLarge beyond `maxBytes`. The result has
  // room past its end, so the JSON reader reads a text where it lies (JsonInputText).
  static std::expected<std::vector<std::uint8_t>, FileSystemError> readFile(const std::filesystem::path& path,
                                                                            std::size_t maxBytes = SIZE_MAX);
  static std::expected<std::string, FileSystemError> readTextFile(const std::filesystem::path& path,
                                                                  std::size_t maxBytes = SIZE_MAX);
  // A whole text read as readTextFile reads it, placed where the kernel copies it at full speed: at least
  // 64 bytes past the start of a memory page (closer, the copy out of the page cache runs about three
  // times slower, and a std::string large enough to be a mapping of its own always starts 16 bytes in).
  // The text starts `offset` bytes into `storage`, whose bytes before it are zero. Unlike readTextFile's,
  // a large buffer asks for no huge pages: the copy out of the page cache into fresh 2 MiB pages cost
  // opening a 50,000-photo shooting several times what it cost into fresh 4 KiB pages (a few hundred
  // page faults, each waiting for a huge page to be made, against some hundred thousand quick ones).
  struct PlacedText {
    std::string storage;
    std::size_t offset = 0;
    std::string_view view() const { return std::string_view(storage).substr(offset); }
  };
  static std::expected<PlacedText, FileSystemError> readPlacedTextFile(const std::filesystem::path& path,
                                                                       std::size_t maxBytes = SIZE_MAX);
  // Opens an existing file for reading (following symbolic links). The open itself never waits on a
  // FIFO or a device put in the file's place; the handle then reads blocking. The caller checks what it
  // opened (fstat of its descriptor) before trusting it.
  static std::expected<FileHandle, FileSystemError> openForReading(const std::filesystem::path& path);
  // Whether the files at `a` and `b` are both regular files holding the same bytes, compared while they
  // are read (originals can be large). Symbolic links are not followed; a missing or unreadable file, or
  // anything but a regular file, makes the answer false. The opens never wait on a FIFO or a device put
  // in a file's place. Only reads, and asks the fault seam nothing.
  [[nodiscard]] static bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
  // Asks for huge pages for a fresh buffer of 8 MiB or more (the 2 MiB pages that fit inside it), before
  // its pages are first touched: tens of megabytes touched once cost a page fault per 4 KiB page, often
  // several times the work done in them. Only a hint: where the kernel declines, pages come as before.
  static void adviseHugePages(void* data, std::size_t bytes);
  // Gives the whole pages inside [data, data + bytes) back to the system at once: they read as zero
  // afterwards. For a large buffer that is read once from front to back into another, so the two are
  // never both resident in full.
  static void releasePages(void* data, std::size_t bytes);

  // Creates a new file for writing with O_CREAT|O_EXCL|O_NOFOLLOW; fails with `exists` when the name
  // is taken (also by a symbolic link). The caller owns the returned handle.
  [[nodiscard]] static std::expected<FileHandle, FileSystemError> createExclusive(
      const std::filesystem::path& path, mode_t mode = 0644);
  // Opens `path` for writing at its end (O_APPEND|O_NOFOLLOW), creating it when missing; `created` says
  // whether this call made it (its folder then needs a sync before the name is durable).
  [[nodiscard]] static std::expected<FileHandle, FileSystemError> openForAppending(
      const std::filesystem::path& path, bool& created, mode_t mode = 0644);

  // Whether a call that puts a name in place syncs its folder itself, or leaves that to a caller who puts
  // many names into one folder and syncs it once (syncDirectory) before anything relies on them.
  enum class FolderSync { now, byCaller };

  // Moves `from` to `to` without ever replacing `to` (renameat2 RENAME_NOREPLACE; where the file
  // system lacks it, link + unlink). Across file systems a regular file is copied exclusively, synced,
  // and the original removed; a folder then fails with crossDevice. Fails with `exists` when `to` is
  // taken, leaving both files as they were.
  [[nodiscard]] static std::expected<void, FileSystemError> moveNoReplace(
      const std::filesystem::path& from, const std::filesystem::path& to,
      FolderSync folderSync = FolderSync::now);

  // The same never-replace move between names inside open folders: the last components of `from` and
  // `to` are taken relative to the folders' descriptors (the whole paths are for the fault seam), so a
  // folder swapped for a link after it was opened cannot redirect the move. Both folders must lie on one
  // file system (crossDevice otherwise; nothing is copied). Neither folder is synced.
  [[nodiscard]] static std::expected<void, FileSystemError> moveNoReplaceAt(int fromFolder,
                                                                            const std::filesystem::path& from,
                                                                            int toFolder,
                                                                            const std::filesystem::path& to);

  // Makes `to` a hard link of the regular file `from` without ever replacing `to`; across file systems
  // an exclusive copy instead. `from` stays.
  [[nodiscard]] static std::expected<void, FileSystemError> linkNoReplace(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

  // Copies the regular file `from` (mode and times included, synced) to `to`, which must not exist yet;
  // a failed copy leaves nothing at `to`. A symbolic link at `from` fails with `symlink`.
  [[nodiscard]] static std::expected<void, FileSystemError> copyNoReplace(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

  // What copyContents did: the bytes it copied, and whether `onStep` stopped it before the end.
  struct CopiedContents {
    std::uint64_t bytes = 0;
    bool stopped = false;
  };
  // Told the bytes of each step of copyContents; answers false to stop the copy after that step.
  using CopyStep = std::function<bool(std::uint64_t bytes)>;

  // Copies the rest of the open file `from` into the open file `to`, from each one's current offset, in
  // steps of at most `step` bytes, with the kernel's own copy (copy_file_range: the bytes never pass
  // through this process, and a file system that can shares the blocks). Where the kernel refuses the
  // pair (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...) the copy goes on by read and write from where it was.
  // Nothing is synced: the caller syncs `to` (one sync per file, or many files then one folder sync).
  // Each step passes the seam's `read` on `from` and `write` on `to`, as a read/write copy would. On
  // failure `to` holds a part of the bytes; removing it is the caller's.
  [[nodiscard]] static std::expected<CopiedContents, FileSystemError> copyContents(
      FileHandle& from, FileHandle& to, std::size_t step = std::size_t{8} << 20, const CopyStep& onStep = {});

  // How installNoReplace put a file in place.
  enum class InstallMethod { moved, copied };

  // Puts a finished file at `to` without ever replacing anything there: moves it (moveNoReplace), and
  // when the move fails for any reason but a taken name, copies it exclusively, syncs it and removes the
  // source (a source that cannot be removed does not fail the install). Answers whether the file was moved
  // or copied. Fails with `exists` when anything is at `to` (both files stay as they were), or with the
  // copy's error; the folder of `to` must exist. A copied file's data is synced either way; `folderSync`
  // says who syncs the folder.
  [[nodiscard]] static std::expected<InstallMethod, FileSystemError> installNoReplace(
      const std::filesystem::path& from, const std::filesystem::path& to,
      FolderSync folderSync = FolderSync::now);

  // Creates the next free name in `folder` (asking `rule` for names until one is free) as a new empty
  // file, with O_EXCL, so two claimers never get the same name. Returns the open handle; its path()
  // is the claimed name. Fails with unsafeName when the rule yields an unsafe name, and with `exists`
  // after `maxAttempts` taken names.
  [[nodiscard]] static std::expected<FileHandle, FileSystemError> claimUniqueName(
      const std::filesystem::path& folder, std::string_view stem, std::string_view extension,
      const NamingRule& rule = defaultNaming, int maxAttempts = 10000, mode_t mode = 0644);

  // Moves `from` into `folder` under the next free name the rule yields (a never-replace move per
  // attempt). Returns the path it now has.
  [[nodiscard]] static std::expected<std::filesystem::path, FileSystemError> moveToUniqueName(
      const std::filesystem::path& from, const std::filesystem::path& folder, std::string_view stem,
      std::string_view extension, const NamingRule& rule = defaultNaming, int maxAttempts = 10000);

  // Renames a file that could not be read to "<name>.unreadable-<UTC timestamp>" beside itself, adding
  // "-2", "-3", ... when that name is taken; never overwrites anything. Returns the new path.
  [[nodiscard]] static std::expected<std::filesystem::path, FileSystemError> keepAside(
      const std::filesystem::path& path);
  [[nodiscard]] static std::expected<std::filesystem::path, FileSystemError> keepAside(
      const std::filesystem::path& path, std::chrono::system_clock::time_point now);

  // Whether `name` has the form of the hidden temporary names of this program's atomic writes
  // (writeAtomically, and the copies of the never-replace moves across file systems): ".<name>.tmp-<hex>".
  static bool isTemporaryName(std::string_view name) noexcept;
  // A fresh hidden temporary name for a file written to become `target` (its file name only), of the form
  // isTemporaryName knows, so that removeStaleTemporaries finds what a killed write left under it.
  static std::string temporaryName(const std::filesystem::path& target);
  // Removes what atomic writes of an earlier process left in `folder` when it was killed mid-write:
  // regular files with a temporary name, owned by this user and last modified before this process
  // started. So a write of this process, which makes its temporary file after the start, is never
  // touched, nor anything of another name or owner. Not recursive. Returns how many were removed; a
  // folder that cannot be listed removes nothing. Each removal passes the fault seam's `unlink`.
  static std::size_t removeStaleTemporaries(const std::filesystem::path& folder);
  // The wall-clock time this process started (taken as it loaded, by the clock file times come from):
  // anything an earlier process wrote is older, anything this one writes is not.
  static std::chrono::system_clock::time_point processStartTime() noexcept;

  // Moves a file or folder to the freedesktop Trash of the file system it lies on (FreedesktopTrash: the
  // home Trash, else its volume's), by one rename with an info file naming where it was. Returns its path
  // inside the Trash. `unsupported` when no Trash can take it; a rename fault of the seam on `path` makes
  // it fail with that error. Nothing is moved on failure.
  [[nodiscard]] static std::expected<std::filesystem::path, FileSystemError> moveToTrash(
      const std::filesystem::path& path);
  // Puts an item moveToTrash moved back at `to`, never replacing anything, durably, and removes its info
  // file after it (FreedesktopTrash::restore).
  [[nodiscard]] static std::expected<void, FileSystemError> restoreFromTrash(
      const std::filesystem::path& inTrash, const std::filesystem::path& to);
  // The Trash folder moveToTrash would move `path` into, asked before the move (nothing is created);
  // `unsupported` when none can take it, so a caller can say so before the user decides.
  static std::expected<std::filesystem::path, FileSystemError> trashFor(const std::filesystem::path& path);

  // Removes a file, a symbolic link (never what it points to) or an empty folder.
  [[nodiscard]] static std::expected<void, FileSystemError> remove(const std::filesystem::path& path);
  // Removes a folder and everything below it without following symbolic links. A missing path is fine.
  // Entries another writer adds while it runs are removed too (a few rounds); each unlink and rmdir
  // passes the fault seam's `unlink`.
  [[nodiscard]] static std::expected<void, FileSystemError> removeTree(const std::filesystem::path& path);

  // Creates `path` and missing parents with `mode`; an existing folder is fine, anything else there
  // fails with `exists`.
  [[nodiscard]] static std::expected<void, FileSystemError> createDirectories(
      const std::filesystem::path& path, mode_t mode = 0755);
  // As createDirectories, for a `path` below `base`, which must already exist and is never created: a
  // folder made inside a shooting's container must not bring back a container deleted meanwhile.
  // `notFound` when `base` is gone; `unsafeName` when `path` is not below it.
  [[nodiscard]] static std::expected<void, FileSystemError> createDirectoriesWithin(
      const std::filesystem::path& base, const std::filesystem::path& path, mode_t mode = 0755);

  // True when this process may create files in `folder` (the permission and read-only-mount answer of
  // access(2); nothing is created). A fault on opening `folder` answers false, so a test running as root
  // can stand for a folder it may not write.
  static bool canCreateFilesIn(const std::filesystem::path& folder);

  // fsyncs a folder so that renames and creations inside it survive a power cut.
  [[nodiscard]] static std::expected<void, FileSystemError> syncDirectory(
      const std::filesystem::path& folder);
  // fsyncs a regular file another program wrote (it cannot be asked to sync it), before it is relied on.
  [[nodiscard]] static std::expected<void, FileSystemError> syncFile(const std::filesystem::path& file);
};

}  // namespace kelmora
