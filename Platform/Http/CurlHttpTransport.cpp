/*
 * Performs one HTTP exchange per call: it builds an easy handle and header list, lets libcurl
 * drive two callbacks, and turns the outcome into a response or a typed failure. The callbacks
 * share a single per-call record that gathers the body and carries the size limit and cancel flag.
 * After a failed transfer the same record helps decide which kind of failure to report. Nothing
 * but the options and two function-local statics outlives a call.
 */
#include "Platform/Http/CurlHttpTransport.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

const Logger& httpLog() {
  static const Logger log("app.kelmora", "http");
  return log;
}

// The static's initializer runs once even when several threads arrive together, so global setup is
// finished before a caller makes a handle. A failed setup is remembered and not tried again.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Lives on the stack of perform() and is reached by both callbacks through their context pointers,
// so it needs no lock: libcurl calls them on the thread that runs the transfer.
struct Exchange {
  std::vector<std::uint8_t> body;
  std::size_t limit = 0;
  bool tooLarge = false;
  const CancelFlag* cancel = nullptr;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* exchange = static_cast<Exchange*>(context);
  const std::size_t bytes = size * count;
  // The check comes before the insert, so the body never grows past the limit, and a body of
  // exactly the limit still passes. With a limit of 1000 and 900 bytes held, a chunk of 100 is
  // kept and one of 101 ends the transfer.
  if (exchange->body.size() + bytes > exchange->limit) {
    exchange->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  exchange->body.insert(exchange->body.end(), data, data + bytes);
  return bytes;
}

// A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which failureKind() reports
// as cancelled. A null flag means the call can't be cancelled.
int checkCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* exchange = static_cast<const Exchange*>(context);
  return exchange->cancel != nullptr && exchange->cancel->isCancelled() ? 1 : 0;
}

HttpTransportFailure::Kind failureKind(CURLcode code, const Exchange& exchange) {
  using Kind = HttpTransportFailure::Kind;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Kind::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return Kind::cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return Kind::tlsFailure;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return Kind::unreachable;
    // appendBody() is what provokes this code on an oversized body, so the flag it set tells that
    // case from other write errors.
    case CURLE_WRITE_ERROR:
      return exchange.tooLarge ? Kind::responseTooLarge : Kind::other;
    default:
      return Kind::other;
  }
}

std::string_view kindName(HttpTransportFailure::Kind kind) {
  using Kind = HttpTransportFailure::Kind;
  switch (kind) {
    case Kind::timedOut:
      return "timedOut";
    case Kind::cancelled:
      return "cancelled";
    case Kind::tlsFailure:
      return "tlsFailure";
    case Kind::unreachable:
      return "unreachable";
    case Kind::responseTooLarge:
      return "responseTooLarge";
    case Kind::other:
      break;
  }
  return "other";
}

}  // namespace

CurlHttpTransport::CurlHttpTransport(CurlHttpTransportOptions options) : options_(std::move(options)) {}

std::expected<HttpResponse, HttpTransportFailure> CurlHttpTransport::perform(const HttpRequest& request,
                                                                             const CancelFlag* cancel) {
  using Kind = HttpTransportFailure::Kind;
  if (!curlReady()) return std::unexpected(HttpTransportFailure{Kind::other, "libcurl unavailable"});
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return std::unexpected(HttpTransportFailure{Kind::other, "libcurl unavailable"});
  CURL* h = handle.get();

  Exchange exchange;
  exchange.limit = options_.maxResponseBytes;
  exchange.cancel = cancel;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  bool hasAccept = false;
  for (const auto& [name, value] : request.headers) {
    // libcurl copies the string, so the temporary may die at the end of this statement.
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
    hasAccept = hasAccept || curl_strequal(name.c_str(), "Accept");
  }
  // libcurl adds these of its own accord; the request says everything that goes out.
  if (!hasAccept) headers = curl_slist_append(headers, "Accept:");
  // A name with nothing after the colon tells libcurl to leave that header out.
  headers = curl_slist_append(headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // A 3xx answer therefore reaches the caller as an ordinary response with its status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.caFile) curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile->c_str());
  // Keeps libcurl from using signals for timeouts, which would be process-wide and unsuitable for
  // calls on several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  // Progress reporting is off by default, and checkCancel() would not be called without this.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancel);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so the request's body must stay unchanged until the transfer
    // ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    const Kind kind = failureKind(code, exchange);
    // The buffer starts zeroed, so an empty first byte means libcurl left no detail and its
    // general text for the code is used.
    std::string description = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    httpLog().notice("HTTP exchange failed", {logPublic("kind", std::string(kindName(kind))),
                                              logPublic("code", static_cast<std::int64_t>(code))});
    return std::unexpected(HttpTransportFailure{kind, std::move(description)});
  }
  // A 404 or 500 is still a completed exchange and returns as a response, because only transport
  // errors take the failure path.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{status, std::move(exchange.body)};
}

}  // namespace kelmora
