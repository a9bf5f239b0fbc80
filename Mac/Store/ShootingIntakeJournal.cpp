#include "Mac/Store/ShootingIntakeJournal.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// A batch holds at most 1,024 files; a journal beyond this is no journal of ours.
constexpr std::size_t kLargestJournal = 16 << 20;
constexpr int kVersion = 1;
// A journal that could not be read is kept under its name, this and a fresh UUID.
constexpr std::string_view kKeptAsideMarker = ".unreadable-";

const Logger& journalLog() {
  static const Logger log("app.kelmora", "files");
  return log;
}

// Dates as seconds: a transfer numbers its photos by the millisecond, which ISO text would round off.
void putDate(nlohmann::json& j, const char* key, const std::optional<Date>& date) {
  if (date) j[key] = date->secondsSince1970();
}

std::optional<Date> takeDate(const nlohmann::json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return Date::fromSecondsSince1970(j.at(key).get<double>());
}

template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

template <class T>
std::optional<T> takeOptional(const nlohmann::json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return j.at(key).get<T>();
}

// A whole number of the journal, read by the project's integer coder: the JSON library alone converts a
// fraction or an exponent as it stands, which is undefined past the integer's range. Such a number throws,
// so the journal counts as damaged.
template <std::integral T>
T takeInteger(const nlohmann::json& j, const char* key) {
  T out{};
  JsonCoder<T>::read(j.at(key), out);
  return out;
}

nlohmann::json encode(const ShootingIntake::CommitRequest& r) {
  nlohmann::json j;
  j["staged"] = r.sourceURL.filename().string();
  j["committed"] = ShootingIntake::committedFilename(r.photoID, r.filename, r.resourceRole);
  j["photoID"] = r.photoID;
  j["filename"] = r.filename;
  j["device"] = r.sourceDeviceID;
  putOptional(j, "person", r.sourcePersonID);
  putDate(j, "captureDate", r.captureDate);
  putOptional(j, "identity", r.receiptIdentity);
  putOptional(j, "groupID", r.groupIntent.groupID);
  putOptional(j, "mediaType", r.mediaType);
  j["role"] = r.resourceRole;
  j["count"] = r.resourceCount;
  putOptional(j, "duration", r.durationSeconds);
  putOptional(j, "origin", r.origin);
  putDate(j, "receivedAt", r.receivedAt);
  putDate(j, "addedAt", r.addedAt);
  putOptional(j, "captureSource", r.captureSource);
  return j;
}

ShootingIntakeJournal::Entry decode(const nlohmann::json& j, const fs::path& originals,
                                    const UUID& sessionID) {
  ShootingIntakeJournal::Entry entry;
  ShootingIntake::CommitRequest& r = entry.request;
  const auto staged = j.at("staged").get<std::string>();
  const auto committed = j.at("committed").get<std::string>();
  // Names become paths only when they are plain names inside Originals.
  if (!FileSystem::isSafeComponent(staged) || !FileSystem::isSafeComponent(committed))
    throw std::invalid_argument("unsafe name");
  r.sessionID = sessionID;
  r.sourceURL = originals / staged;
  entry.committedName = committed;
  r.photoID = j.at("photoID").get<std::string>();
  r.filename = j.at("filename").get<std::string>();
  r.sourceDeviceID = j.at("device").get<std::string>();
  r.sourcePersonID = takeOptional<std::string>(j, "person");
  r.captureDate = takeDate(j, "captureDate");
  r.receiptIdentity = takeOptional<std::string>(j, "identity");
  r.groupIntent = LivePhotoGroupIntent::explicitGroup(takeOptional<UUID>(j, "groupID"));
  r.allowDormant = true;
  r.mediaType = takeOptional<ShootingMediaType>(j, "mediaType");
  r.resourceRole = j.at("role").get<ShootingResourceRole>();
  r.resourceCount = takeInteger<std::int64_t>(j, "count");
  r.durationSeconds = takeOptional<double>(j, "duration");
  r.origin = takeOptional<LiveShootingPhotoOrigin>(j, "origin");
  r.receivedAt = takeDate(j, "receivedAt");
  r.addedAt = takeDate(j, "addedAt");
  r.captureSource = takeOptional<LiveShootingCaptureSource>(j, "captureSource");
  r.appliesCaptureAttributes = false;
  return entry;
}

// The entries of a journal's text; none when it does not decode.
std::optional<std::vector<ShootingIntakeJournal::Entry>> decodeJournal(const std::string& text,
                                                                       const fs::path& originals,
                                                                       const UUID& sessionID) {
  try {
    const auto journal = nlohmann::json::parse(text);
    if (takeInteger<int>(journal, "version") != kVersion) throw std::invalid_argument("version");
    std::vector<ShootingIntakeJournal::Entry> entries;
    for (const auto& file : journal.at("files")) entries.push_back(decode(file, originals, sessionID));
    return entries;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Moves a journal that does not decode, whole, to another hidden name; false when it could not be moved
// and is still in its place.
bool keepAside(const fs::path& originals, const fs::path& path) {
  const fs::path aside = originals / (std::string(ShootingIntakeJournal::kFileName).append(kKeptAsideMarker) +
                                      UUID::random().string());
  if (auto moved = FileSystem::moveNoReplace(path, aside); !moved) {
    journalLog().error("intake journal undecodable, could not be kept aside",
                       {logPublic("error", toString(moved.error()))});
    return false;
  }
  journalLog().error("intake journal undecodable, kept aside",
                     {logPublic("file", aside.filename().string())});
  return true;
}

// Whether a batch's journal may take the name: there is none, the one there decodes (left by a batch
// whose journal could not be removed), or one that does not decode is now kept aside. One that could not
// be read stays for the next start, and one that could not be moved stays where it is: neither is ever
// written over.
bool mayTakeName(const fs::path& originals, const fs::path& path) {
  auto text = FileSystem::readTextFile(path, kLargestJournal);
  if (!text) {
    if (text.error() == FileSystemError::notFound) return true;
    journalLog().error("intake journal unreadable, not written over",
                       {logPublic("error", toString(text.error()))});
    return false;
  }
  return decodeJournal(*text, originals, UUID()) || keepAside(originals, path);
}

}  // namespace

bool ShootingIntakeJournal::write(const fs::path& originals,
                                  std::span<const ShootingIntake::CommitRequest> requests) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& request : requests) files.push_back(encode(request));
  const nlohmann::json journal{{"version", kVersion}, {"files", std::move(files)}};
  const fs::path path = originals / kFileName;
  if (!mayTakeName(originals, path)) return false;
  if (auto written = FileSystem::writeAtomically(path, journal.dump()); !written) {
    journalLog().error("intake journal not written", {logPublic("error", toString(written.error()))});
    return false;
  }
  return true;
}

std::optional<std::vector<ShootingIntakeJournal::Entry>> ShootingIntakeJournal::read(
    const fs::path& originals, const UUID& sessionID) {
  const fs::path path = originals / kFileName;
  auto text = FileSystem::readTextFile(path, kLargestJournal);
  if (!text) {
    if (text.error() != FileSystemError::notFound) {
      journalLog().error("intake journal unreadable", {logPublic("error", toString(text.error()))});
    }
    return std::nullopt;
  }
  if (auto entries = decodeJournal(*text, originals, sessionID)) return entries;
  // Kept aside, never overwritten: the next batch writes a fresh journal under the usual name. One that
  // cannot be moved stays, and the next batch goes without a journal rather than write over it.
  (void)keepAside(originals, path);
  return std::nullopt;
}

std::set<std::string, std::less<>> ShootingIntakeJournal::namedFiles(const fs::path& originals) {
  std::set<std::string, std::less<>> names;
  auto text = FileSystem::readTextFile(originals / kFileName, kLargestJournal);
  if (!text) return names;
  try {
    const auto journal = nlohmann::json::parse(*text);
    if (takeInteger<int>(journal, "version") != kVersion) return names;
    for (const auto& file : journal.at("files")) {
      const Entry entry = decode(file, originals, UUID());
      names.insert(entry.request.sourceURL.filename().string());
      names.insert(entry.committedName);
    }
  } catch (const std::exception&) {
    return {};
  }
  return names;
}

void ShootingIntakeJournal::remove(const fs::path& originals) {
  // A journal that stays is read again at the next start, and every file it names is recorded already.
  (void)FileSystem::remove(originals / kFileName);
}

bool ShootingIntakeJournal::isJournalFile(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (name != kFileName && !name.starts_with(std::string(kFileName).append(kKeptAsideMarker))) return false;
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kelmora
