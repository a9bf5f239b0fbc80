// Folder browsing for phones (messages 18 and 20) and the destination folders their files name.

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacFolderBrowseService.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// Turns a destination ID into a held write URL, or into the failure's reason code as text. A
// session without an authenticated device ID is not rejected up front: it goes through the same
// lookup with an empty allowed set.
std::expected<HeldWriteURL, std::string> MacReceiverService::acquireDestination(
    const UUID& destinationID, const ClientSession& session) {
  const auto deviceID = session.authenticatedDeviceID();
  const std::set<UUID> allowed = deviceID ? locationPermissions_->allowedIDs(*deviceID) : std::set<UUID>();
  // Stays unset if the callback below is not run, so that case can be told apart from a lookup
  // that ran and failed.
  std::optional<MacFolderBrowseService::Result> result;
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    result = folderBrowse_->acquireWriteURL(destinationID, primary, allowed);
  });
  // Two layers are checked: an unset optional is reported as destinationInvalid, while a failed
  // lookup keeps its own error.
  if (!result || !*result) {
    return std::unexpected(
        std::string(reasonCode(result ? result->error() : MacFolderFailure::destinationInvalid)));
  }
  // The first dereference opens the optional, the second the expected. Moving hands the held URL
  // on to the caller.
  return std::move(**result);
}

// Lists the root folders, or the children of one folder when the request names a parent. Each exit
// goes through answer, so a refused request still gets a response with a reason.
void MacReceiverService::handleFolderListRequest(const std::shared_ptr<ClientSession>& session,
                                                 std::span<const std::uint8_t> payload) {
  auto answer = [&](const FolderListResponsePayload& response) {
    sendJSON(*session->relay, MessageType::folderListResponse, response);
  };
  // Authorization and protocol are settled before the payload is decoded, so an unauthorized peer
  // gets the same answer whatever it sent.
  if (!session->authorized())
    return answer(FolderListResponsePayload::failed(MacFolderBrowseReason::unauthorized));
  if (!ProtocolCompatibility::supportsFolderBrowse(session->negotiatedProtocol())) {
    return answer(FolderListResponsePayload::failed(MacFolderBrowseReason::unsupportedProtocol));
  }
  const auto request = decodeLinkPayload<FolderListRequestPayload>(payload);
  const auto deviceID = session->authenticatedDeviceID();
  if (!deviceID) return answer(FolderListResponsePayload::failed(MacFolderBrowseReason::unauthorized));
  // A payload that does not decode, a missing parent and a parent of only whitespace all end up as
  // the empty string, which means "list the roots".
  const std::string parent = request && request->parentBrowseID
                                 ? trimmingWhitespaceAndNewlines(*request->parentBrowseID)
                                 : std::string();
  const auto parentID = UUID::parse(parent);
  // Text that is present but is no UUID, such as "abc", is refused and echoed back. Without this
  // check parentID would be empty and the phone would receive the roots as if they were that
  // folder's children.
  if (!parent.empty() && !parentID) {
    return answer(FolderListResponsePayload::failed(MacFolderBrowseReason::invalidBrowseReference, parent));
  }
  const auto allowed = locationPermissions_->allowedIDs(*deviceID);
  FolderListResponsePayload response;
  // The lambda writes to a local by reference and the answer is sent right after, so this relies
  // on the callback finishing before withDefaultAccess returns.
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    // Browse IDs are looked up in the registry of this session, so the session has to be passed
    // along with the ID.
    response = parentID ? folderBrowse_->listChildren(session->browseRegistry, *parentID, primary, allowed)
                        : folderBrowse_->listRoots(session->browseRegistry, primary, allowed);
  });
  answer(response);
}

void MacReceiverService::handleFolderResolveRequest(const std::shared_ptr<ClientSession>& session,
                                                    std::span<const std::uint8_t> payload) {
  auto answer = [&](const FolderResolveResponsePayload& response) {
    sendJSON(*session->relay, MessageType::folderResolveResponse, response);
  };
  if (!session->authorized())
    return answer(FolderResolveResponsePayload::failed(MacFolderBrowseReason::unauthorized));
  if (!ProtocolCompatibility::supportsFolderBrowse(session->negotiatedProtocol())) {
    return answer(FolderResolveResponsePayload::failed(MacFolderBrowseReason::unsupportedProtocol));
  }
  const auto request = decodeLinkPayload<FolderResolveRequestPayload>(payload);
  // Unlike the list request, there is no default to fall back on here, so an undecodable payload
  // is an error.
  if (!request)
    return answer(FolderResolveResponsePayload::failed(MacFolderBrowseReason::invalidBrowseReference));
  const auto deviceID = session->authenticatedDeviceID();
  if (!deviceID) return answer(FolderResolveResponsePayload::failed(MacFolderBrowseReason::unauthorized));
  const auto allowed = locationPermissions_->allowedIDs(*deviceID);
  // A destination ID that does not parse becomes nullopt, the same as an absent one, and a valid
  // browse ID can still carry the request.
  const auto destinationID = request->destinationID
                                 ? UUID::parse(trimmingWhitespaceAndNewlines(*request->destinationID))
                                 : std::nullopt;
  const auto browseID = request->browseID ? UUID::parse(*request->browseID) : std::nullopt;
  // Guarantees that at least one ID is set, which the dereference of browseID below depends on.
  if (!destinationID && !browseID) {
    return answer(FolderResolveResponsePayload::failed(MacFolderBrowseReason::invalidBrowseReference));
  }
  FolderResolveResponsePayload response;
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    // The destination ID wins when both are given. It is resolved without the session's registry,
    // which only the browse ID needs.
    response = destinationID ? folderBrowse_->resolvePersistent(*destinationID, primary, allowed)
                             : folderBrowse_->resolve(session->browseRegistry, *browseID, primary, allowed);
  });
  answer(response);
}

}  // namespace kelmora
