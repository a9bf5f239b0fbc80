#include "Mac/Store/ShootingCommitJournal.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/Sha256.hpp"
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

// A mark's line: which record was about to be written, by its length and digest, and what it holds.
constexpr std::string_view kMarkBegins = R"({"kelmoraRecordMark":")";
constexpr std::string_view kMarkEnds = R"("})";
constexpr std::string_view kHoldsLines = "holdsLines";
constexpr std::string_view kNewerHead = "newerHead";

struct RecordMark {
  bool holdsLines = false;
  std::size_t bytes = 0;
  std::string digest;  // SHA-256, lower-case hex
};

std::string markLineOf(std::string_view recordText, bool holdsLines) {
  return std::string(kMarkBegins) + std::string(holdsLines ? kHoldsLines : kNewerHead) + " " +
         std::to_string(recordText.size()) + " " + hexEncode(Sha256::digest(recordText)) +
         std::string(kMarkEnds);
}

bool isMark(std::string_view line) {
  return line.starts_with(kMarkBegins);
}

// nullopt for a mark that does not parse: a line that does not decode.
std::optional<RecordMark> markOf(std::string_view line) {
  if (!line.ends_with(kMarkEnds)) return std::nullopt;
  std::string_view body =
      line.substr(kMarkBegins.size(), line.size() - kMarkBegins.size() - kMarkEnds.size());
  RecordMark mark;
  if (body.starts_with(kHoldsLines)) {
    mark.holdsLines = true;
    body.remove_prefix(kHoldsLines.size());
  } else if (body.starts_with(kNewerHead)) {
    body.remove_prefix(kNewerHead.size());
  } else {
    return std::nullopt;
  }
  if (!body.starts_with(' ')) return std::nullopt;
  body.remove_prefix(1);
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), mark.bytes);
  if (error != std::errc() || end == body.data() || *end != ' ') return std::nullopt;
  mark.digest = std::string(end + 1, body.data() + body.size());
  if (mark.digest.size() != 64 || !hexDecode(mark.digest)) return std::nullopt;
  return mark;
}

// Where the last mark that names the record as it is on disk stands among `marks` (in the journal's
// order), if any does. The record is read only when a mark has its length.
std::optional<std::size_t> lastMarkOfRecord(const std::vector<std::pair<std::size_t, RecordMark>>& marks,
                                            const fs::path& container) {
  if (marks.empty()) return std::nullopt;
  const fs::path record = container / ShootingStorageEngine::kShootingFile;
  std::error_code ec;
  const auto size = fs::file_size(record, ec);
  if (ec ||
      std::none_of(marks.begin(), marks.end(), [&](const auto& mark) { return mark.second.bytes == size; }))
    return std::nullopt;
  const auto text = FileSystem::readTextFile(record, ShootingStorageEngine::kLargestShootingFile);
  if (!text) return std::nullopt;
  const std::string digest = hexEncode(Sha256::digest(*text));
  for (std::size_t index = marks.size(); index-- > 0;) {
    if (marks[index].second.bytes == text->size() && marks[index].second.digest == digest) return index;
  }
  return std::nullopt;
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

bool ShootingCommitJournal::markRecord(const fs::path& container, std::string_view recordText,
                                       bool holdsLines) {
  std::error_code ec;
  if (!fs::exists(container / kFileName, ec)) return !ec;
  return append(container, markLineOf(recordText, holdsLines), false);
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
  std::vector<std::pair<std::size_t, RecordMark>> marks;  // each after as many lines as it says
  bool undecodable = false;
  std::size_t begin = 0;
  // Only lines ended by their newline were made durable before a commit was answered.
  for (std::size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', begin)) {
    const std::string_view line = std::string_view(*text).substr(begin, end - begin);
    begin = end + 1;
    if (isMark(line)) {
      if (auto mark = markOf(line)) {
        marks.emplace_back(lines.size(), std::move(*mark));
      } else {
        undecodable = true;
      }
      continue;
    }
    auto decoded = LiveShootingSessionDecoding::decodeIfPossible(line, ShootingDecodeLog::sink());
    if (!decoded || decoded->session.sessionID != session.sessionID) {
      undecodable = true;
      continue;
    }
    lines.push_back(std::move(decoded->session));
  }
  // What could not be read stays whole beside the record; what could is still the shooting's.
  if (undecodable) {
    const auto kept = FileSystem::keepAside(path);
    commitJournalLog().error("shooting commit journal has lines that do not decode, kept aside as " +
                             (kept ? kept->filename().string() : std::string("(not moved)")));
    // Taken and then ended, a journal still in its place would go with what could not be read.
    if (!kept) return Replay::unreadable;
  }
  // The lines a record written since already holds are left out; those it lacks only lend their photos.
  std::size_t held = 0;
  std::size_t headless = 0;
  if (const auto marked = lastMarkOfRecord(marks, container)) {
    const auto& [before, mark] = marks[*marked];
    (mark.holdsLines ? held : headless) = before;
  }
  bool behind = false;
  for (std::size_t index = held; index < lines.size(); ++index) {
    for (const auto& photo : lines[index].photos)
      behind = behind || std::as_const(session.photos).find(photo.photoID) == nullptr;
  }
  if (!behind) return Replay::held;
  if (takeHead && lines.size() > std::max(held, headless)) {
    // The head is the last line's; the photos are the record's, then the journal's in their order.
    LiveShootingSession record = ShootingRecordEncoder::headOf(lines.back());
    record.photos = std::move(session.photos.vector());
    LiveShootingSession::forEachNamedPhotoMap([](const char*, auto& into, auto& from) { into.swap(from); },
                                              record, session);
    session = std::move(record);
  }
  for (std::size_t index = held; index < lines.size(); ++index) {
    for (const auto& photo : lines[index].photos) addJournaledPhoto(session, lines[index], photo);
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
