#include "Mac/Store/ShootingCommitJournal.hpp"

#include <unistd.h>

#include <utility>
#include <vector>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Lines are written until the record is rewritten, seconds apart at most; a journal beyond this is none
// of ours.
constexpr std::size_t kLargestCommitJournal = 256 << 20;

const Logger& commitJournalLog() {
  static const Logger log("app.kelmora", "store");
  return log;
}

// The photo and its per-photo entries of `from`, added to `to` when `to` lacks the photo.
void addJournaledPhoto(LiveShootingSession& to, LiveShootingSession& from, const LiveShootingPhoto& photo) {
  if (std::as_const(to.photos).find(photo.photoID) != nullptr) return;
  to.photos.push_back(photo);
  LiveShootingSession::forEachNamedPhotoMap(
      [&](const char*, auto& into, auto& source) {
        if (!source) return;
        const auto entry = source->find(photo.photoID);
        if (entry == source->end()) return;
        if (!into) into.emplace();
        into->insert_or_assign(entry->first, entry->second);
      },
      to, from);
}

}  // namespace

std::expected<std::string, ShootingWriteError> ShootingCommitJournal::lineOf(
    LiveShootingSession& session, std::span<const std::string> photoIDs) {
  LiveShootingSession line = ShootingRecordEncoder::headOf(session);
  for (const std::string& id : photoIDs) {
    if (const LiveShootingPhoto* photo = std::as_const(session.photos).find(id))
      addJournaledPhoto(line, session, *photo);
  }
  return ShootingStorageEngine::encode(line);
}

bool ShootingCommitJournal::append(const fs::path& container, std::string_view line, bool begins) {
  bool created = begins;
  auto file = begins ? FileSystem::createExclusive(container / kFileName)
                     : FileSystem::openForAppending(container / kFileName, created);
  if (!file) return false;
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  const off_t before = ::lseek(file->fd(), 0, SEEK_END);
  if (before < 0) return false;
  if (!file->write(text) || !file->sync()) {
    // A commit that failed is taken back and its file removed: its line must not outlive it.
    if (::ftruncate(file->fd(), before) == 0) (void)file->sync();
    return false;
  }
  (void)file->close();  // the line is on disk once synced
  return !created || FileSystem::syncDirectory(container).has_value();
}

ShootingCommitJournal::Replay ShootingCommitJournal::replay(LiveShootingSession& session,
                                                            const fs::path& container, bool takeHead) {
  const fs::path path = container / kFileName;
  std::error_code ec;
  if (!fs::exists(path, ec)) return Replay::none;
  auto text = FileSystem::readTextFile(path, kLargestCommitJournal);
  // A read that failed may succeed later: the journal stays where the next reader looks.
  if (!text) {
    commitJournalLog().error("shooting commit journal could not be read sessionID=" +
                             session.sessionID.string());
    return Replay::unreadable;
  }
  std::vector<LiveShootingSession> lines;
  std::size_t begin = 0;
  // Only lines ended by their newline were made durable before a commit was answered.
  for (std::size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', begin)) {
    auto decoded = LiveShootingSessionDecoding::decodeIfPossible(
        std::string_view(*text).substr(begin, end - begin), ShootingDecodeLog::sink());
    if (!decoded || decoded->session.sessionID != session.sessionID) {
      const auto kept = FileSystem::keepAside(path);
      commitJournalLog().error("shooting commit journal unreadable (a line does not decode), kept aside as " +
                               (kept ? kept->filename().string() : std::string("(not moved)")));
      return Replay::unreadable;
    }
    lines.push_back(std::move(decoded->session));
    begin = end + 1;
  }
  bool behind = false;
  for (const auto& line : lines) {
    for (const auto& photo : line.photos)
      behind = behind || std::as_const(session.photos).find(photo.photoID) == nullptr;
  }
  if (!behind) return Replay::held;
  if (takeHead) {
    // The head is the last line's; the photos are the record's, then the journal's in their order.
    LiveShootingSession record = ShootingRecordEncoder::headOf(lines.back());
    record.photos = std::move(session.photos.vector());
    LiveShootingSession::forEachNamedPhotoMap([](const char*, auto& into, auto& from) { into.swap(from); },
                                              record, session);
    session = std::move(record);
  }
  for (auto& line : lines) {
    for (const auto& photo : line.photos) addJournaledPhoto(session, line, photo);
  }
  commitJournalLog().notice("shooting commit journal replayed sessionID=" + session.sessionID.string());
  return Replay::replayed;
}

bool ShootingCommitJournal::remove(const fs::path& container) {
  const fs::path path = container / kFileName;
  // Durable before anything relies on it: a journal back after a crash would put its lines over a record
  // written since.
  if (const auto removed = FileSystem::remove(path); removed || removed.error() == FileSystemError::notFound)
    return FileSystem::syncDirectory(container).has_value() || !removed;
  // A journal that cannot go can still be emptied: no line of it is replayed then.
  bool created = false;
  auto file = FileSystem::openForAppending(path, created);
  return file && ::ftruncate(file->fd(), 0) == 0 && file->sync();
}

}  // namespace kelmora
