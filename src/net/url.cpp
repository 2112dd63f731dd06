/*
 * Splits URL text into scheme, host, port, path, query and fragment in one pass from left to
 * right. Port text is checked as it is parsed, and badPort_ records a port that is not a number.
 * The other methods derive the connection port, the request target and the Host header from the
 * stored parts.
 */
#include "net/url.h"

#include <strings.h>

namespace velkora {

CUrl::CUrl(const std::string& text) {
  size_t at = 0;
  const size_t schemeEnd = text.find("://");
  if (schemeEnd != std::string::npos && text.find_first_of("/?#") >= schemeEnd) {
    scheme_ = text.substr(0, schemeEnd + 3);
    at = schemeEnd + 3;
  }
  const size_t authorityEnd = std::min(text.find_first_of("/?#", at), text.size());
  const std::string authority = text.substr(at, authorityEnd - at);
  std::string portText;
  bool hasPort = false;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    ipv6_ = true;
    // Without a closing "]", the host is the whole rest of the authority and no port is read.
    host_ = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
      hasPort = true;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(':');
    host_ = authority.substr(0, colon);
    if (colon != std::string::npos) {
      hasPort = true;
      portText = authority.substr(colon + 1);
    }
  }
  // "host:" with nothing after the colon is not a bad port. It keeps port 0 and so the scheme's
  // default.
  if (hasPort && !portText.empty()) {
    unsigned long value = 0;
    // At most five characters are allowed, which also keeps value far from overflow. Example:
    // "8080" gives 8080, while "0", "65536" or "80a" set badPort_.
    bool digits = portText.size() <= 5;
    for (char c : portText) {
      if (c < '0' || c > '9') digits = false;
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits || value == 0 || value > 65535) {
      badPort_ = true;
    } else {
      port_ = static_cast<uint16_t>(value);
    }
  }
  // The fragment is searched only after the authority, and the query only before the fragment.
  const size_t hash = text.find('#', authorityEnd);
  const std::string beforeFragment = text.substr(authorityEnd, hash == std::string::npos ? std::string::npos : hash - authorityEnd);
  if (hash != std::string::npos) fragment_ = text.substr(hash);
  const size_t question = beforeFragment.find('?');
  path_ = beforeFragment.substr(0, question);
  if (question != std::string::npos) query_ = beforeFragment.substr(question);
}

bool CUrl::isSecure() const { return strcasecmp(scheme_.c_str(), "https://") == 0; }

uint16_t CUrl::effectivePort() const {
  if (port_ != 0) return port_;
  return isSecure() ? 443 : 80;
}

std::string CUrl::requestTarget() const {
  std::string target = path_;
  if (target.empty() || target[0] != '/') target.insert(0, "/");
  return target + query_;
}

std::string CUrl::hostHeader() const { return ipv6_ ? "[" + host_ + "]" : host_; }

}  // namespace velkora
