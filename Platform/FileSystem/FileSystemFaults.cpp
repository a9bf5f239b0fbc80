/*
 * Keeps a process-wide table of faults, which check searches in installation order for the first
 * that applies to an operation and path. One mutex guards the list, its counters and the next
 * token. The atomic flag mirrors whether the list is non-empty, so check can return without
 * locking when there is nothing to match.
 */
#include "Platform/FileSystem/FileSystemFaults.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace kelmora {
namespace {

struct InstalledFault {
  FileSystemFaults::Token token;
  FileFault fault;
};

struct FaultTable {
  std::mutex mutex;
  std::vector<InstalledFault> faults;
  FileSystemFaults::Token nextToken = 1;
  std::atomic<bool> armed{false};
};

// Never destroyed: file operations may still run while statics are torn down at exit.
FaultTable& table() {
  static FaultTable* instance = new FaultTable;
  return *instance;
}

}  // namespace

FileSystemFaults::Token FileSystemFaults::install(FileFault fault) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const Token token = t.nextToken++;
  t.faults.push_back({token, std::move(fault)});
  t.armed.store(true, std::memory_order_release);
  return token;
}

void FileSystemFaults::remove(Token token) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  std::erase_if(t.faults, [token](const InstalledFault& f) { return f.token == token; });
  t.armed.store(!t.faults.empty(), std::memory_order_release);
}

int FileSystemFaults::check(FileOperation operation, const std::filesystem::path& path) {
  auto& t = table();
  if (!t.armed.load(std::memory_order_acquire)) return 0;
  std::function<void()> onHit;
  int error = 0;
  {
    std::lock_guard lock(t.mutex);
    for (auto& installed : t.faults) {
      FileFault& f = installed.fault;
      if (f.operation != operation || f.times == 0) continue;
      if (!f.pathContains.empty() && path.native().find(f.pathContains) == std::string::npos) continue;
      // A skipped call leaves times alone and the search goes on to later faults. With skip 2 and
      // times 1, this fault passes two matching calls, strikes the third, and is spent from the
      // fourth on.
      if (f.skip > 0) {
        --f.skip;
        continue;
      }
      if (f.times > 0) --f.times;
      // Copied out because it runs after the lock is released: the callback may then install or
      // remove faults, even its own, without deadlocking.
      onHit = f.onHit;
      error = f.error;
      break;
    }
  }
  if (onHit) onHit();
  return error;
}

}  // namespace kelmora
