/*
 * Builds a picker session from two optional IDs and renders it as trace text; the workspace's ID
 * becomes the resolved one, and the presenter's ID is only recorded.
 */
#include "Shared/LiveShooting/TransferPickerSession.hpp"

namespace kelmora {
namespace {

// Writes "none" for an absent ID, so each field in a trace line still shows a value.
std::string text(const std::optional<UUID>& id) {
  return id ? id->string() : std::string("none");
}

}  // namespace

TransferPickerSession TransferPickerSession::open(const std::optional<UUID>& workspaceSessionID,
                                                  const std::optional<UUID>& presenterSourceSessionID) {
  TransferPickerSession session;
  session.workspaceSessionID = workspaceSessionID;
  session.presenterSourceSessionID = presenterSourceSessionID;
  session.resolvedSourceSessionID = workspaceSessionID;
  // The resolved ID is the workspace's, so this stays false; the field keeps the check explicit.
  session.mismatched = session.resolvedSourceSessionID != workspaceSessionID;
  return session;
}

std::vector<std::string> TransferPickerSession::traceLines() const {
  // The fields are joined once, so both kinds of line report the same three IDs.
  const std::string fields = "workspaceSessionID=" + text(workspaceSessionID) +
                             " presenterSourceSessionID=" + text(presenterSourceSessionID) +
                             " resolvedSourceSessionID=" + text(resolvedSourceSessionID);
  std::vector<std::string> lines{"TRANSFER TARGET OPEN " + fields};
  if (mismatched) lines.push_back("TRANSFER TARGET STATE MISMATCH " + fields);
  return lines;
}

}  // namespace kelmora
