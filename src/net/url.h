// CUrl: a URL split into its parts, as the HTTP client uses them.
//
//   scheme   up to and including "://" ("" when the text has none)
//   host     an IPv6 literal is written in square brackets; host() is the
//            address without them
//   port     after ":" (after "]:" for an IPv6 literal); 0 when absent
//   path     from the first "/" after the host
//   query    from "?" (the "?" included)
//   fragment from "#" (the "#" included)
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

class CUrl {
 public:
  CUrl() = default;
  explicit CUrl(const std::string& text);

  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }
  const std::string& fragment() const { return fragment_; }
  // The port text was not a number from 1 to 65535.
  bool badPort() const { return badPort_; }
  bool isIpv6Literal() const { return ipv6_; }
  // "https://" in any case: the connection must be TLS.
  bool isSecure() const;
  // The port to connect to: the given one, else 443 for https and 80.
  uint16_t effectivePort() const;
  // Path and query as a request line needs them (always starting with "/").
  std::string requestTarget() const;
  // host as it goes into a Host header (IPv6 literals in brackets).
  std::string hostHeader() const;

 private:
  std::string scheme_;
  std::string host_;
  uint16_t port_ = 0;
  std::string path_;
  std::string query_;
  std::string fragment_;
  bool badPort_ = false;
  bool ipv6_ = false;
};

}  // namespace velkora
