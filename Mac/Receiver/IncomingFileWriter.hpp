#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Mac/Folders/HeldWriteURL.hpp"
#include "Mac/Foundation/ReceiverLocalize.hpp"
#include "Mac/Receiver/InboundTransferProgress.hpp"
#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Crypto/Sha256.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora {

// Writes one received file at a time into a save folder: turns the phone's header into a safe name and an
// optional event subfolder, claims the name atomically (never replacing a file, also against other
// writers in the same folder), appends the chunks, refuses bytes beyond the announced size and checks the
// size at the end. Nothing is ever written outside the save folder: the event subfolder is opened without
// following symbolic links, relative to the save folder's own descriptor.
//
// The bytes go to the hidden partial name of the claimed name (IncomingPartialFiles), and the file
// takes its name only once it is whole and synced, by a move that never replaces anything: a file under
// a name a user can see is always whole, whenever the process dies. Partial files an earlier process
// left in a folder are removed before the writer first uses that folder.
//
// Not thread-safe: one client session owns it and calls it on its connection queue only. Never throws;
// every failure is a result.
class IncomingFileWriter {
 public:
  // The naming memory of one client session; each new writer of the session takes over the previous one's.
  struct NamingMemory {
    std::map<std::string, std::int64_t> nextPrefixByKey;       // folder path + U+001E + lower-case prefix
    std::map<std::string, std::int64_t> reservedPairSequence;  // Live Photo pair id -> number

    friend bool operator==(const NamingMemory&, const NamingMemory&) = default;
  };

  struct Started {
    std::string fileName;  // last component of the claimed name
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct HeaderUnreadable {
    friend bool operator==(const HeaderUnreadable&, const HeaderUnreadable&) = default;
  };
  // The event subfolder was refused, is not a direct child, is a symbolic link, or could not be created.
  struct SubfolderRefused {
    friend bool operator==(const SubfolderRefused&, const SubfolderRefused&) = default;
  };
  using BeginResult = std::variant<Started, HeaderUnreadable, SubfolderRefused>;

  struct Success {
    std::string assetID;
    std::optional<std::string> savedPath;
    std::optional<std::string> fileName;
    std::optional<std::string> subfolder;  // the header's, as sent
    std::uint64_t fileSize = 0;
    MediaKind kind = MediaKind::photo;
    std::optional<std::string> livePhotoPairID;
    // Set when the file was a resend of a file already whole in the folder from an earlier attempt whose
    // answer the phone may never have had (the candidate's id): nothing was stored again, and the paths
    // are the earlier file's.
    std::optional<UUID> resendOf;
    friend bool operator==(const Success&, const Success&) = default;
  };

  // A file already whole in a folder from an earlier attempt, answered or not (an answer can be lost on
  // its way), which this file may be a resend of (same phone, same name, same size: the caller's
  // choice); the writer compares the contents (SHA-256).
  struct ResendCandidate {
    UUID id;
    std::filesystem::path path;
    friend bool operator==(const ResendCandidate&, const ResendCandidate&) = default;
  };
  struct Failure {
    std::string assetID;
    std::string reason;  // localised sentence for the phone; never a local path
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using FinishResult = std::variant<Success, Failure>;

  // A file whose announced bytes all arrived, not yet durable. `sync` makes it durable (its bytes and
  // its folder entry) and gives the success, or deletes it and gives the failure. Dropped without a
  // sync, the file is deleted: it was never answered, so the phone sends it again. Holds the file's
  // descriptors and the held folder until then. Move-only; any one thread at a time.
  class Arrived {
   public:
    // Where the file is about to appear: its final path and its identity on disk.
    struct Placement {
      std::filesystem::path path;
      std::uint64_t device = 0;
      std::uint64_t inode = 0;
    };
    // Told, once the bytes are synced and before the file takes the name of `placement` (again, should
    // a foreign file take that name first); answering an error stops there: the file is deleted and the
    // result is the write failure for that error (a full disk is told as one).
    using BeforeInstall = std::function<std::expected<void, FileSystemError>(const Placement& placement)>;

    Arrived(Arrived&& other) noexcept;
    Arrived& operator=(Arrived&& other) noexcept;
    Arrived(const Arrived&) = delete;
    Arrived& operator=(const Arrived&) = delete;
    ~Arrived();

    const std::string& assetID() const { return header_.assetID; }
    const MediaHeaderPayload& header() const { return header_; }
    // Blocks for the fsyncs and the move to the final name. Once only. A resend of a candidate is
    // answered with the candidate's file without touching the disk.
    FinishResult sync(const BeforeInstall& beforeInstall = {});

   private:
    friend class IncomingFileWriter;
    Arrived() = default;
    void discard();
    std::optional<FileSystemError> install(const BeforeInstall& beforeInstall);

    MediaHeaderPayload header_;
    FileHandle file_;  // open on the partial file
    int folderFd_ = -1;
    std::optional<std::filesystem::path> path_;  // the final name
    std::optional<std::filesystem::path> partialPath_;
    std::uint64_t bytesReceived_ = 0;
    ReceiverLocalize localize_;
    HeldWriteURL held_;
    std::optional<ResendCandidate> resendOf_;
  };
  // The end of a file before its sync: the file to sync, or the failure (the file is deleted already).
  using Completion = std::variant<Arrived, Failure>;

  // How a chunk was refused, beside the localised text the phone gets.
  enum class AppendFailure { noOpenFile, beyondByteCount, diskFull, writeFailed };
  struct AppendError {
    AppendFailure kind;
    std::string reason;
    std::string assetID;  // the refused file's; empty for a chunk without a header
  };

  using Clock = std::chrono::steady_clock;

  // `saveDirectory` must exist (the folder services create it). `heldFolder`, when given, is the held
  // destination access the folder came from; the writer releases it when its file finishes or is dropped.
  explicit IncomingFileWriter(std::filesystem::path saveDirectory, NamingMemory memory = {},
                              ReceiverLocalize localize = {}, HeldWriteURL heldFolder = {});
  ~IncomingFileWriter();
  IncomingFileWriter(const IncomingFileWriter&) = delete;
  IncomingFileWriter& operator=(const IncomingFileWriter&) = delete;

  const std::filesystem::path& saveDirectory() const { return saveDirectory_; }
  const NamingMemory& namingMemory() const { return memory_; }
  // Hands the naming memory to the session's next writer.
  NamingMemory takeNamingMemory() { return std::move(memory_); }
  bool holdsFolder() const { return held_.isHeld(); }
  bool hasHeader() const { return header_.has_value(); }
  const std::optional<std::filesystem::path>& path() const { return path_; }

  // Starts a file from the raw header bytes (JSON, ISO-8601 dates); a file of this writer still in
  // progress is deleted first. A header that is refused (unreadable, or its subfolder) leaves the writer
  // refusing that file, as `refuse` does. `resendCandidates` in the file's own folder are compared with
  // the file once it is whole (see ResendCandidate); candidates elsewhere are passed over.
  BeginResult begin(std::span<const std::uint8_t> headerBytes);
  BeginResult begin(const MediaHeaderPayload& header, std::vector<ResendCandidate> resendCandidates = {});

  // Appends one chunk. A file gets at most one refusal: the chunk that would pass the announced byte
  // count, whose write fails, or that finds no file created for its header, deletes the partial file and
  // returns the refusal with the file's assetID; the file's later chunks and its completion are then
  // dropped without an answer (nothing returned) until the next header. A chunk without any header is
  // refused each time, with an empty assetID.
  std::optional<AppendError> appendChunk(std::span<const std::uint8_t> chunk);
  // The same, as the text the phone gets.
  std::optional<std::string> append(std::span<const std::uint8_t> chunk);

  // Ends the file in progress (deleting it) and drops the chunks and the completion that follow, until
  // the next header: for a file refused at its header, which has had its one answer. Releases the held
  // folder.
  void refuse();

  // Ends the file: success when exactly the announced bytes arrived and the file and its folder entry
  // are synced to disk (the file is kept), else failure (the file is deleted). Nothing when no header is
  // in progress, or when the file was refused already (the writer is idle afterwards). Blocks for the
  // fsyncs.
  std::optional<FinishResult> finish();
  // The same, with the syncs left to the caller: the writer is idle at once and can begin the session's
  // next file while the returned one syncs.
  std::optional<Completion> complete();

  // Closes the file; without success the partial file is deleted. Releases the held folder. The naming
  // memory stays.
  void cleanup(bool success);

  // A progress record at most once per `minInterval` unless forced; nothing without a header.
  std::optional<InboundTransferProgress> progressSnapshot(
      bool force, std::chrono::duration<double> minInterval = std::chrono::milliseconds(120));

  // The file-name candidates that a Live Photo pair reserves with one number, `ext` first.
  static std::vector<std::string> livePhotoReservationExtensions(std::string_view ext);

 private:
  struct Folder;
  // Forgets the file in progress (deleting it when still there) but keeps the held folder.
  void discardFile();
  // The one refusal of the file in progress: carries its assetID, then refuses the rest of it.
  AppendError refusing(AppendError error);
  // The name a prefixed claim took from the naming memory, to give back should the file turn out to be
  // a resend stored already.
  struct PrefixClaim {
    std::string key;
    std::optional<std::int64_t> previousNext;
    std::optional<std::string> pairID;
    std::optional<std::int64_t> previousReserved;
    std::string prefix;
  };
  // A claimed name: the partial file open for writing, and the final name it stands for.
  struct Claimed {
    FileHandle file;
    std::string name;
  };
  // The candidate the whole file is a resend of, if any (its bytes are compared here).
  std::optional<ResendCandidate> matchingResend();
  // Gives the naming memory back what the claim of a file stored already took from it.
  void giveBackPrefixClaim(const ResendCandidate& storedAs);
  std::expected<Claimed, FileSystemError> claimPlain(const Folder& folder, const std::string& name);
  std::expected<Claimed, FileSystemError> claimPrefixed(const Folder& folder, const std::string& prefix,
                                                        const std::string& ext,
                                                        const std::optional<std::string>& pairID);

  std::filesystem::path saveDirectory_;
  NamingMemory memory_;
  ReceiverLocalize localize_;
  HeldWriteURL held_;

  std::optional<MediaHeaderPayload> header_;
  FileHandle file_;
  int folderFd_ = -1;  // the folder the file lies in; names are created and removed relative to it
  std::optional<std::filesystem::path> path_;         // the claimed final name
  std::optional<std::filesystem::path> partialPath_;  // where the bytes go until then
  std::uint64_t bytesReceived_ = 0;
  std::uint64_t writebackStarted_ = 0;  // bytes handed to the disk's writeback so far
  std::vector<ResendCandidate> resendCandidates_;
  std::optional<Sha256> resendHash_;  // of the bytes so far, while there are candidates
  std::optional<PrefixClaim> prefixClaim_;
  std::optional<Clock::time_point> startedAt_;
  std::optional<Clock::time_point> lastProgressPublish_;
  std::optional<FileSystemError> claimError_;  // why no file could be created for the header in progress
  bool refusing_ = false;  // the file in progress was refused and answered: drop the rest of it
};

}  // namespace kelmora
