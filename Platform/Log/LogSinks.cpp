/*
 * Keeps the process-wide sink list as a snapshot that is replaced, not edited, once published.
 * Adding and removing build a new list under the mutex and swap it in. Dispatching takes a
 * reference to the current list under the same mutex, then writes with the mutex released.
 */
#include "Platform/Log/LogSinks.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Log/JournalSink.hpp"
#include "Platform/Log/StderrSink.hpp"

namespace kelmora {
namespace {

using SinkList = std::vector<std::pair<LogSinks::Token, std::shared_ptr<LogSink>>>;

struct Registry {
  std::mutex mutex;
  std::shared_ptr<const SinkList> sinks;
  LogSinks::Token nextToken = 1;

  Registry() {
    auto initial = std::make_shared<SinkList>();
    initial->emplace_back(nextToken++, std::make_shared<StderrSink>());
    // Under systemd, JOURNAL_STREAM says standard error already reaches the journal.
    if (std::getenv("JOURNAL_STREAM") == nullptr && JournalSink::isAvailable()) {
      initial->emplace_back(nextToken++, std::make_shared<JournalSink>());
    }
    sinks = std::move(initial);
  }
};

// Never destroyed, so that objects torn down at exit can still log.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

LogSinks::Token LogSinks::add(std::shared_ptr<LogSink> sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto next = std::make_shared<SinkList>(*r.sinks);
  const Token token = r.nextToken++;
  next->emplace_back(token, std::move(sink));
  r.sinks = std::move(next);
  return token;
}

void LogSinks::remove(Token token) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto next = std::make_shared<SinkList>(*r.sinks);
  // A token that is not in the list removes nothing.
  std::erase_if(*next, [token](const auto& entry) { return entry.first == token; });
  r.sinks = std::move(next);
}

void LogSinks::dispatch(const LogRecord& record) {
  auto& r = registry();
  std::shared_ptr<const SinkList> sinks;
  {
    std::lock_guard lock(r.mutex);
    // The reference keeps this list and its sinks alive through the loop, so a sink removed
    // meanwhile may still get this record.
    sinks = r.sinks;
  }
  for (const auto& [token, sink] : *sinks) sink->write(record);
}

}  // namespace kelmora
