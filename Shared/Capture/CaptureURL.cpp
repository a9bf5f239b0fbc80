#include "Shared/Capture/CaptureURL.hpp"

#include <cctype>
#include <charconv>

namespace kelmora {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPchar(char c) {
  return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Every character is allowed by `allowed` or starts a complete percent escape.
template <typename Allowed>
bool conforms(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool isIPv6Literal(std::string_view text) {
  // Hex groups, colons and a trailing dotted IPv4 part; at most one "::". Zone identifiers are refused.
  if (text.size() < 2) return false;
  int doubleColons = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(isHexDigit(c) || c == ':' || c == '.')) return false;
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') ++doubleColons;
  }
  if (doubleColons > 1 || text.find(':') == std::string_view::npos) return false;
  std::size_t groups = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view group = text.substr(start, end - start);
    if (group.find('.') != std::string_view::npos) {
      if (end != text.size()) return false;
      groups += 2;
    } else if (group.size() > 4) {
      return false;
    } else if (!group.empty()) {
      ++groups;
    }
    start = end + 1;
  }
  return doubleColons == 1 ? groups < 8 : groups == 8;
}

bool isIPvFuture(std::string_view text) {
  // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  std::size_t i = 1;
  while (i < text.size() && isHexDigit(text[i])) ++i;
  if (i == 1 || i >= text.size() || text[i] != '.' || i + 1 == text.size()) return false;
  for (++i; i < text.size(); ++i)
    if (!(isUnreserved(text[i]) || isSubDelim(text[i]) || text[i] == ':')) return false;
  return true;
}

bool isValidHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return isIPv6Literal(inside) || isIPvFuture(inside);
  }
  // A reg-name, of which a dotted IPv4 address is one spelling.
  return conforms(host, [](char c) { return isUnreserved(c) || isSubDelim(c); });
}

void appendPathEncoded(std::string& out, std::string_view decoded) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : decoded) {
    if (isPchar(c) || c == '/') {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0F]);
    }
  }
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
    out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
    i += 2;
  }
  return out;
}

std::optional<CaptureURL> CaptureURL::parse(std::string_view text) {
  CaptureURL url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    url.scheme_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = text.substr(colon + 1);

  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (!conforms(fragment, [](char c) { return isPchar(c) || c == '/' || c == '?'; })) return std::nullopt;
    url.fragment_ = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!conforms(query, [](char c) { return isPchar(c) || c == '/' || c == '?'; })) return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    url.hasAuthority_ = true;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      if (!conforms(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
        return std::nullopt;
      const std::size_t split = userinfo.find(':');
      url.user_ = std::string(userinfo.substr(0, split));
      if (split != std::string_view::npos) url.password_ = std::string(userinfo.substr(split + 1));
      authority = authority.substr(at + 1);
    }
    // The port follows the last ":" that is not inside an IP literal.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
      const std::string_view port = authority.substr(portColon + 1);
      authority = authority.substr(0, portColon);
      if (!port.empty()) {
        unsigned value = 0;
        for (const char c : port)
          if (!isDigit(c)) return std::nullopt;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
        url.port_ = static_cast<std::uint16_t>(value);
      }
    }
    if (!isValidHost(authority)) return std::nullopt;
    url.host_ = std::string(authority);
  }
  if (!conforms(rest, [](char c) { return isPchar(c) || c == '/'; })) return std::nullopt;
  // Without an authority a path may not begin with "//" (it would read as one).
  if (!url.hasAuthority_ && rest.starts_with("//")) return std::nullopt;
  url.path_ = std::string(rest);
  return url;
}

std::optional<CaptureURL> CaptureURL::https(std::string_view host, std::optional<std::uint16_t> port,
                                            std::string_view decodedPath) {
  std::string text = "https://";
  text += host;
  if (port) text += ":" + std::to_string(*port);
  if (!decodedPath.empty() && decodedPath.front() != '/') text.push_back('/');
  appendPathEncoded(text, decodedPath);
  auto url = parse(text);
  if (!url || url->host_ != host || url->port_ != port || url->query_ || url->fragment_) return std::nullopt;
  return url;
}

std::string CaptureURL::decodedPath() const {
  return percentDecoded(path_).value_or(path_);
}

std::string CaptureURL::string() const {
  std::string text = scheme_ + ":";
  if (hasAuthority_) {
    text += "//";
    if (user_) {
      text += *user_;
      if (password_) text += ":" + *password_;
      text += "@";
    }
    text += host_;
    if (port_) text += ":" + std::to_string(*port_);
  }
  text += path_;
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

}  // namespace kelmora
