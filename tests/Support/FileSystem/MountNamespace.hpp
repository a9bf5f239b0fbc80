#pragma once

#include <optional>
#include <string>

namespace kelmora::test {

// Runs mount tricks where they cannot touch the machine: the test program runs again, filtered to one
// case, inside a private mount namespace of its own (`unshare -m --propagation private`). The case
// checks `inMountNamespaceChild` first and skips outside; inside, it may mount and unmount freely and
// calls `skipInChild` when it cannot (no tmpfs, no bind mounts).
struct MountNamespaceRun {
  int status = -1;                        // the child's exit status
  std::optional<std::string> skipReason;  // set when no namespace could be made, or the child skipped
};

bool inMountNamespaceChild();
// Records why the child skips, for the parent to report.
void skipInChild(const std::string& reason);
// Runs the test case `gtestFilter` (e.g. "Suite.Case_Child") of this program in its own namespace.
MountNamespaceRun runInMountNamespace(const std::string& gtestFilter);

}  // namespace kelmora::test
