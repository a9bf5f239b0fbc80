/*
 * Keeps typed settings in memory and saves them as one JSON file per domain. Sets, removals and
 * registrations go through apply, which updates the stored or registered tree under the state's
 * mutex, marks stored changes dirty and calls the key's observers once the lock is released. Reads
 * look in the stored tree first, then in the registered one, and check the type tag. The flusher
 * thread, the destructor and closeAllDomains save through flush, which copies the tree under the
 * mutex and writes the copy without it. Where both locks are needed, writeMutex is taken before
 * mutex.
 */
#include "Platform/Defaults/Defaults.hpp"

#include <array>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"

namespace kelmora {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file with another number here is not loaded; it is moved aside before the first write.
constexpr int formatVersion = 1;
// Far beyond any real settings file; a bigger file is treated as unreadable rather than loaded.
constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;

// Never destroyed: the process-wide domains flush, and may log, while statics are torn down at exit.
const Logger& log() {
  static const Logger* logger = new Logger("app.kelmora", "defaults");
  return *logger;
}

// Each stored value keeps its type beside it, so that data and dates stay apart from strings and a
// read of the wrong type can tell.
json entry(std::string_view type, json value) {
  // An initializer list of pairs that each start with a string becomes a JSON object, so the
  // integer 3 is stored as {"type": "integer", "value": 3}.
  return json{{"type", type}, {"value", std::move(value)}};
}

// Returns a pointer into `stored`, not a copy, so it is good only while the caller holds the
// mutex. The shape is checked first because entries come from a file that may have been edited by
// hand.
const json* valueOf(const json* stored, std::string_view type) {
  if (stored == nullptr || !stored->is_object()) return nullptr;
  auto t = stored->find("type");
  auto v = stored->find("value");
  if (t == stored->end() || v == stored->end() || !t->is_string() ||
      t->get_ref<const std::string&>() != type) {
    return nullptr;
  }
  return &*v;
}

// Walks arrays and objects to any depth. JSON has no NaN or infinity and the library writes them
// as null, so such a value would come back from disk as something else.
bool allFinite(const json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!allFinite(item)) return false;
    }
  }
  return true;
}

// Dates are stored as seconds since 1970 (exact); hand-written ISO-8601 text is read too.
std::optional<Defaults::Date> parseDate(const json& value) {
  if (value.is_number()) {
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return Defaults::Date::fromSecondsSince1970(seconds);
  }
  if (value.is_string()) return Defaults::Date::parseISO8601(value.get_ref<const std::string&>());
  return std::nullopt;
}

// The mutex guards only the map; each Defaults has locks of its own. The transparent std::less<>
// lets a string_view be looked up without building a string.
struct DomainRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Defaults>, std::less<>> domains;
};

DomainRegistry& domainRegistry() {
  static DomainRegistry registry;
  return registry;
}

// After a failed write the next attempt waits at least this long, so a full disk is not hammered.
constexpr std::chrono::seconds retryAfterFailure{30};

}  // namespace

// `domain`, `file` and `options` are set before the flusher starts and do not change afterwards,
// so they are read without a lock. The other data is guarded by `mutex`. The state is held by
// shared_ptr so that observations can refer to it weakly.
struct Defaults::State {
  std::string domain;
  fs::path file;
  Options options;

  mutable std::mutex mutex;
  // Both trees map a key to its tagged entry; only `stored` is written to the file.
  json stored = json::object();
  json registered = json::object();
  bool dirty = false;
  // Counts changes to `stored`, so that flush can tell whether one arrived while it was writing.
  std::uint64_t generation = 0;
  // Set when the file exists but could not be used. The file stays where it is until there is a
  // change to write.
  bool keepAsideBeforeWrite = false;
  // When the first unsaved change was made. After a failed automatic write it lies in the future,
  // to delay the next try.
  Clock::time_point dirtySince;

  struct Observer {
    std::string key;
    std::shared_ptr<ChangeCallback> callback;
  };
  // Tokens only grow, so the map's order is the order of registration, and callbacks run in that
  // order.
  std::map<std::uint64_t, Observer> observers;
  std::uint64_t nextObserver = 1;

  std::mutex writeMutex;  // one flush at a time, so an older snapshot never lands after a newer one

  std::condition_variable wake;
  bool stopping = false;
  std::thread flusher;

  // The entry a read of `key` sees. Requires `mutex`.
  const json* effectiveUnlocked(std::string_view key) const {
    // A stored entry hides the registered one even when its type is not the one asked for: with a
    // stored string over a registered bool, boolValue finds nothing.
    const std::string name(key);
    if (auto it = stored.find(name); it != stored.end()) return &*it;
    if (auto it = registered.find(name); it != registered.end()) return &*it;
    return nullptr;
  }
};

std::shared_ptr<Defaults> Defaults::domain(std::string_view name) {
  // The name is checked with its suffix, as it will appear on disk. The empty name needs its own
  // test because it would be judged as ".json".
  if (!FileSystem::isSafeComponent(std::string(name) + ".json") || name.empty()) {
    throw std::invalid_argument("Defaults: unsafe domain name");
  }
  auto& registry = domainRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.domains.find(name);
  if (it == registry.domains.end()) {
    const fs::path file = Paths::configDirectory() / (std::string(name) + ".json");
    // The instance is built, and its file loaded, under the registry lock, so two threads asking
    // for a new domain at once get the same object.
    it = registry.domains.emplace(std::string(name), std::make_shared<Defaults>(std::string(name), file))
             .first;
  }
  return it->second;
}

void Defaults::closeAllDomains() {
  std::map<std::string, std::shared_ptr<Defaults>, std::less<>> closing;
  {
    auto& registry = domainRegistry();
    std::lock_guard lock(registry.mutex);
    // Taking the map out first keeps the registry lock short: the flushes below, and the
    // destructors of instances nobody else holds, run without it.
    closing.swap(registry.domains);
  }
  for (auto& [name, defaults] : closing) {
    if (auto flushed = defaults->flush(); !flushed) {
      log().error("DEFAULTS lost changes",
                  {logPublic("domain", name), logPublic("error", toString(flushed.error()))});
    }
  }
}

Defaults::Defaults(std::string domain, fs::path file, Options options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.domain = std::move(domain);
  s.file = std::move(file);
  s.options = options;

  // A temporary file beside it may be a killed run's leftover or another instance's write in flight:
  // the defaults load before the application knows it is the one instance, so its start removes them.
  auto text = FileSystem::readTextFile(s.file, maxFileBytes);
  if (!text) {
    // A missing file is the normal first run: the domain starts empty and there is nothing to keep
    // aside.
    if (text.error() != FileSystemError::notFound) {
      s.keepAsideBeforeWrite = true;
      log().error("DEFAULTS unreadable",
                  {logPublic("domain", s.domain), logPublic("error", toString(text.error()))});
    }
  } else {
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // and so fails the test below.
    json document = json::parse(*text, nullptr, false);
    const bool usable = document.is_object() && document.contains("formatVersion") &&
                        document["formatVersion"] == formatVersion && document.contains("values") &&
                        document["values"].is_object();
    if (usable) {
      s.stored = std::move(document["values"]);
    } else {
      s.keepAsideBeforeWrite = true;
      log().error("DEFAULTS unreadable", {logPublic("domain", s.domain), logPublic("error", "format")});
    }
  }

  // The thread uses this object's state, so it starts only after loading is done. Without a delay
  // there is no thread, and changes are saved by explicit flushes and the destructor.
  if (s.options.autoFlushDelay) {
    s.flusher = std::thread([this] {
      State& st = *state_;
      std::unique_lock lock(st.mutex);
      // Each wake-up goes back to the top and tests everything again, so spurious wake-ups and
      // notifications for further changes do no harm.
      while (!st.stopping) {
        if (!st.dirty) {
          st.wake.wait(lock);
          continue;
        }
        const auto due = st.dirtySince + *st.options.autoFlushDelay;
        if (Clock::now() < due) {
          st.wake.wait_until(lock, due);
          continue;
        }
        // flush locks the same mutex, which is not recursive, so it must be released here.
        lock.unlock();
        if (auto flushed = flush(); !flushed) {
          lock.lock();
          // The due time adds the delay again, so it is subtracted here. With a delay of 1 s,
          // dirtySince becomes now + 29 s and the next try comes at now + 30 s; with a delay of 60
          // s the subtraction is clamped to zero and the try comes after 60 s.
          st.dirtySince =
              Clock::now() + std::max<Clock::duration>(retryAfterFailure - *st.options.autoFlushDelay,
                                                       Clock::duration::zero());
          continue;
        }
        lock.lock();
      }
    });
  }
}

Defaults::~Defaults() {
  if (state_->flusher.joinable()) {
    {
      // Setting the flag under the mutex keeps the flusher from missing it between its test of
      // `stopping` and its wait.
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->flusher.join();
  }
  // Runs after the join, so changes the thread was still waiting to write are saved here.
  if (auto flushed = flush(); !flushed) {
    log().error("DEFAULTS lost changes",
                {logPublic("domain", state_->domain), logPublic("error", toString(flushed.error()))});
  }
}

const std::string& Defaults::domainName() const {
  return state_->domain;
}
const fs::path& Defaults::file() const {
  return state_->file;
}

std::optional<bool> Defaults::boolValue(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "bool");
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> Defaults::integer(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "integer");
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  // The parser holds non-negative numbers as unsigned, so a file can contain 9223372036854775808,
  // one above the largest int64_t. It reads as absent instead of wrapping to a negative number.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  return v->get<std::int64_t>();
}

std::optional<double> Defaults::doubleValue(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* stored = state_->effectiveUnlocked(key);
  const json* v = valueOf(stored, "double");
  // An integer entry is accepted as well, so a stored 3 reads as 3.0; beyond 2^53 the result may
  // be rounded.
  if (v == nullptr) v = valueOf(stored, "integer");
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> Defaults::string(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "string");
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<Defaults::Bytes> Defaults::data(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "data");
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return base64Decode(v->get_ref<const std::string&>());
}

std::optional<Defaults::Date> Defaults::date(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "date");
  // The JSON kind is not checked here because parseDate takes both numbers and text.
  if (v == nullptr) return std::nullopt;
  return parseDate(*v);
}

std::optional<json> Defaults::array(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "array");
  if (v == nullptr || !v->is_array()) return std::nullopt;
  return *v;
}

std::optional<json> Defaults::dictionary(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "dictionary");
  if (v == nullptr || !v->is_object()) return std::nullopt;
  return *v;
}

std::optional<json> Defaults::jsonValue(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const json* v = valueOf(state_->effectiveUnlocked(key), "json");
  // Any JSON kind is accepted, so a stored null comes back as a JSON null, distinct from the empty
  // optional of an absent key.
  if (v == nullptr) return std::nullopt;
  return *v;
}

bool Defaults::contains(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  return state_->effectiveUnlocked(key) != nullptr;
}

void Defaults::apply(std::string_view key, const nlohmann::json* newEntry, bool registration) {
  std::vector<std::shared_ptr<ChangeCallback>> toCall;
  {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const json* before = s.effectiveUnlocked(key);
    // A copy, because changing the tree below may overwrite or free what `before` points to.
    const json old = before ? *before : json();
    const bool hadValue = before != nullptr;
    nlohmann::json& target = registration ? s.registered : s.stored;
    const std::string name(key);
    if (newEntry) {
      // Setting the same value again does not make the domain dirty. Setting a value equal to the
      // registered default is still stored, though observers hear nothing if the whole entry
      // matches.
      if (!registration && target.contains(name) && target[name] == *newEntry) return;
      target[name] = *newEntry;
    } else {
      if (!target.contains(name)) return;
      target.erase(name);
    }
    if (!registration) {
      // Only the first unsaved change sets the time, so a steady stream of changes cannot keep
      // postponing the write.
      if (!s.dirty) s.dirtySince = Clock::now();
      s.dirty = true;
      ++s.generation;
      s.wake.notify_all();
    }
    const json* after = s.effectiveUnlocked(key);
    // Compares what a read finds before and after, not the tree that was edited. With 5 registered
    // and 7 stored, removing the key is a change from 7 to 5, while registering 6 under the stored
    // 7 is none. The type tag is part of the comparison.
    const bool changed = hadValue != (after != nullptr) || (after && *after != old);
    if (changed) {
      for (const auto& [token, observer] : s.observers) {
        if (observer.key == key) toCall.push_back(observer.callback);
      }
    }
  }
  // Called without the lock, so a callback may read, set or observe on this object. The shared
  // pointers keep a callback alive even if its observation ends meanwhile.
  for (const auto& callback : toCall) (*callback)(key);
}

void Defaults::registerOrSet(std::string_view key, bool value, bool registration) {
  const json e = entry("bool", value);
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, std::int64_t value, bool registration) {
  const json e = entry("integer", value);
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, double value, bool registration) {
  if (!std::isfinite(value)) {
    log().fault("DEFAULTS refused non-finite", {logPublic("key", key)});
    return;
  }
  const json e = entry("double", value);
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, const std::string& value, bool registration) {
  const json e = entry("string", value);
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, const Bytes& value, bool registration) {
  const json e = entry("data", base64Encode(value));
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, Date value, bool registration) {
  if (!std::isfinite(value.secondsSince1970())) {
    log().fault("DEFAULTS refused non-finite", {logPublic("key", key)});
    return;
  }
  const json e = entry("date", value.secondsSince1970());
  apply(key, &e, registration);
}

void Defaults::registerOrSet(std::string_view key, const nlohmann::json& value, bool registration) {
  if (!allFinite(value)) {
    log().fault("DEFAULTS refused non-finite", {logPublic("key", key)});
    return;
  }
  const json e = entry("json", value);
  apply(key, &e, registration);
}

void Defaults::setBool(std::string_view key, bool value) {
  registerOrSet(key, value, false);
}
void Defaults::setInteger(std::string_view key, std::int64_t value) {
  registerOrSet(key, value, false);
}

bool Defaults::setDouble(std::string_view key, double value) {
  // Tested here as well so the caller gets false; registerOrSet would only log the refusal.
  if (!std::isfinite(value)) return false;
  registerOrSet(key, value, false);
  return true;
}

void Defaults::setString(std::string_view key, std::string_view value) {
  // The string overload takes a std::string, to which a view does not convert implicitly.
  registerOrSet(key, std::string(value), false);
}
void Defaults::setData(std::string_view key, const Bytes& value) {
  registerOrSet(key, value, false);
}
void Defaults::setDate(std::string_view key, Date value) {
  registerOrSet(key, value, false);
}

bool Defaults::setArray(std::string_view key, const nlohmann::json& value) {
  if (!value.is_array() || !allFinite(value)) return false;
  // Goes straight to apply, since registerOrSet would tag the value "json" and array() would not
  // find it.
  const json e = entry("array", value);
  apply(key, &e, false);
  return true;
}

bool Defaults::setDictionary(std::string_view key, const nlohmann::json& value) {
  if (!value.is_object() || !allFinite(value)) return false;
  const json e = entry("dictionary", value);
  apply(key, &e, false);
  return true;
}

bool Defaults::setJson(std::string_view key, const nlohmann::json& value) {
  if (!allFinite(value)) return false;
  registerOrSet(key, value, false);
  return true;
}

void Defaults::remove(std::string_view key) {
  // Only the stored entry goes; a registered default for the key shows through again.
  apply(key, nullptr, false);
}

void Defaults::registerDefaults(const nlohmann::json& dictionary) {
  if (!dictionary.is_object()) return;
  for (const auto& [key, value] : dictionary.items()) {
    // Values that fit no branch are skipped: null, non-finite numbers, integers above INT64_MAX,
    // and arrays or objects holding non-finite numbers. Arrays and objects get their own tags
    // here, so jsonValue does not find them.
    json e;
    if (value.is_boolean()) {
      e = entry("bool", value);
    } else if (value.is_number_integer() &&
               !(value.is_number_unsigned() &&
                 value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      e = entry("integer", value);
    } else if (value.is_number_float() && std::isfinite(value.get<double>())) {
      e = entry("double", value);
    } else if (value.is_string()) {
      e = entry("string", value);
    } else if (value.is_array() && allFinite(value)) {
      e = entry("array", value);
    } else if (value.is_object() && allFinite(value)) {
      e = entry("dictionary", value);
    } else {
      continue;
    }
    apply(key, &e, true);
  }
}

DefaultsObservation Defaults::observe(std::string key, ChangeCallback onChange) {
  std::uint64_t token = 0;
  {
    std::lock_guard lock(state_->mutex);
    token = state_->nextObserver++;
    state_->observers.emplace(
        token, State::Observer{std::move(key), std::make_shared<ChangeCallback>(std::move(onChange))});
  }
  // The weak pointer lets an observation outlive the Defaults object: ending it then does nothing.
  return DefaultsObservation([weak = std::weak_ptr<State>(state_), token] {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->observers.erase(token);
    }
  });
}

bool Defaults::hasUnsavedChanges() const {
  std::lock_guard lock(state_->mutex);
  return state_->dirty;
}

std::expected<void, FileSystemError> Defaults::flush() {
  State& s = *state_;
  std::lock_guard writing(s.writeMutex);
  std::string text;
  std::uint64_t generation = 0;
  bool keepAside = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.dirty) return {};
    // Serialized under the lock, so the text and `generation` describe the same moment; the slow
    // disk work below leaves readers and writers free.
    text = json{{"formatVersion", formatVersion}, {"values", s.stored}}.dump(2) + "\n";
    generation = s.generation;
    keepAside = s.keepAsideBeforeWrite;
  }
  if (keepAside) {
    auto aside = FileSystem::keepAside(s.file);
    // A file that has vanished since loading leaves nothing to preserve. After another error,
    // flush stops before writing, so the old file stays in place and the next flush tries again.
    if (!aside && aside.error() != FileSystemError::notFound) {
      log().error("DEFAULTS keep aside failed",
                  {logPublic("domain", s.domain), logPublic("error", toString(aside.error()))});
      return std::unexpected(aside.error());
    }
    if (aside)
      log().notice("DEFAULTS kept aside", {logPublic("domain", s.domain), logPrivate("file", *aside)});
    std::lock_guard lock(s.mutex);
    // Cleared as soon as the old file is out of the way, so a retry after a failed write does not
    // move anything aside again.
    s.keepAsideBeforeWrite = false;
  }
  if (auto folder = FileSystem::createDirectories(s.file.parent_path(), 0700); !folder) {
    return std::unexpected(folder.error());
  }
  if (auto written = FileSystem::writeAtomically(s.file, text, 0600); !written) {
    log().error("DEFAULTS write failed",
                {logPublic("domain", s.domain), logPublic("error", toString(written.error()))});
    return written;
  }
  std::lock_guard lock(s.mutex);
  // If the copy was taken at generation 5 and a change made it 6 during the write, the domain
  // stays dirty and that change goes out with the next flush.
  if (s.generation == generation) s.dirty = false;
  return {};
}

}  // namespace kelmora
