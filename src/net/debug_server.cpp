/*
 * Implements the loopback debug server. CServerSocket::poll opens its listeners lazily, accepts
 * connections up to a bound, creates one actor per socket through the factory, and moves bytes
 * with CActor::receive and send. CHttpActor::onReceive is an incremental parser that runs over the
 * bytes of each receive and calls onGet or onPost once a request is complete. Answers are queued
 * with respond. CDebugActor maps paths to IDebugTarget calls, the inspector page or static files
 * under a root, and checks the Host and Origin headers first. Socket calls never block: answers
 * wait in each actor's send queue until poll finds the socket writable.
 */
#include "net/debug_server.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoding/ascii.h"
#include "encoding/charset.h"
#include "net/inspector_page.h"
#include "platform/server_socket.h"
#include "platform/tcp_socket.h"

namespace velkora {

// ---- CActor ----------------------------------------------------------------

CActor::~CActor() { closeSocket(); }

// socket_ becomes -1 to mark the actor closed; the destructor calls this again after receive or
// send may already have closed it.
void CActor::closeSocket() {
  platform::shutdownAndClose(socket_);
  socket_ = -1;
}

bool CActor::onReceive(const char* bytes, size_t length) {
  queue(std::string(bytes, length));
  return false;
}

void CActor::queue(std::string bytes) {
  // Empty pieces never enter the queue. hasUnsent therefore means bytes really remain, and send()
  // never offers a zero-length front, whose result 0 would read as would-block and stall the
  // queue.
  if (bytes.empty()) return;
  unsentBytes_ += bytes.size();
  sendQueue_.push_back(std::move(bytes));
}

std::string CActor::takeUnsent() {
  std::string all;
  for (const std::string& piece : sendQueue_) all += piece;
  // frontSent_ bytes of the front were already sent, so they are cut from the joined text: pieces
  // "abc","de" with 2 sent give "cde".
  if (!all.empty()) all.erase(0, frontSent_);
  sendQueue_.clear();
  frontSent_ = 0;
  unsentBytes_ = 0;
  return all;
}

bool CActor::receive() {
  char buffer[kReceiveSize];
  int error = 0;
  // One byte is left unused in the buffer. A result of -2 is treated as nothing to read, and the
  // connection stays open.
  const long n = platform::receiveFromSocket(socket_, buffer, kReceiveSize - 1, &error);
  if (n == -2) return false;
  // The peer closed. errorClass stays 0, so poll does not count this as a failure.
  if (n == 0) {
    closeSocket();
    return true;
  }
  if (n < 0) {
    errorClass_ = 72;
    errorDetail_ = error;
    closeSocket();
    return true;
  }
  // A close requested by onReceive also leaves errorClass untouched, so it is not a failure
  // either.
  if (onReceive(buffer, static_cast<size_t>(n))) {
    closeSocket();
    return true;
  }
  return false;
}

bool CActor::send() {
  while (!sendQueue_.empty()) {
    const std::string& front = sendQueue_.front();
    int error = 0;
    // Resumes the front piece where its previous partial send stopped.
    const long n = platform::sendOnSocket(socket_, front.data() + frontSent_, front.size() - frontSent_, &error);
    if (n < 0) {
      errorClass_ = 100;
      errorDetail_ = error;
      closeSocket();
      return true;
    }
    if (n == 0) return false;  // would block
    frontSent_ += static_cast<size_t>(n);
    unsentBytes_ -= static_cast<size_t>(n);
    // A partial send keeps the front; the rest goes out on a later poll when the socket is
    // writable again.
    if (frontSent_ < front.size()) return false;
    sendQueue_.pop_front();
    frontSent_ = 0;
  }
  return false;
}

std::unique_ptr<CActor> CActorFactory::createActor(int socket, const std::string& peer) {
  return std::make_unique<CActor>(socket, peer);
}

// ---- CHttpActor ------------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal content length; false for anything but digits or a value over max.
bool parseLength(const std::string& text, size_t max, size_t* out) {
  // Blanks are allowed around the digits: " 12 " gives 12, while "12a", "" and "-1" give false.
  // Checking each step against max keeps value from overflowing, because max here is at most
  // kMaxBody.
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  size_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<size_t>(text[i] - '0');
    if (value > max) return false;
  }
  while (i < text.size() && isBlank(text[i])) ++i;
  if (digits == 0 || i != text.size()) return false;
  *out = value;
  return true;
}

}  // namespace

// The caller then returns false, dropping the rest of the packet; the next receive starts parsing
// a new method.
void CHttpActor::reject() {
  ++rejected_;
  phase_ = Phase::kStart;
}

bool CHttpActor::onReceive(const char* bytes, size_t length) {
  size_t at = 0;
  // The loop also runs without bytes left for kStart, to reset state, and for a body that needs no
  // bytes (a GET, or content-length 0). A request completed by the last byte of a packet is thus
  // answered in the same call.
  while (at < length || phase_ == Phase::kStart || (phase_ == Phase::kBody && !post_) ||
         (phase_ == Phase::kBody && expected_ == 0)) {
    if (phase_ == Phase::kStart) {
      // Per-request state is cleared here; post_ is set afresh by the method.
      method_.clear();
      path_.clear();
      version_.clear();
      line_.clear();
      lines_.clear();
      headers_.clear();
      body_.clear();
      headerBytes_ = 0;
      expected_ = 0;
      carriageReturn_ = false;
      phase_ = Phase::kMethod;
      continue;
    }
    if (phase_ == Phase::kBody) {
      if (!post_) {
        // A GET never reads a body: bytes after its headers begin the next request.
        onGet(path_);
        phase_ = Phase::kStart;
        if (at >= length) break;
        continue;
      }
      if (expected_ == 0) {
        onPost(path_, nullptr);
        phase_ = Phase::kStart;
        if (at >= length) break;
        continue;
      }
      // Takes at most what the body still lacks. With content-length 10, 4 bytes held and 20 left
      // in the packet, 6 are taken and the other 14 start the next request.
      const size_t take = std::min(expected_ - body_.size(), length - at);
      body_.append(bytes + at, take);
      at += take;
      if (body_.size() == expected_) {
        onPost(path_, &body_);
        phase_ = Phase::kStart;
      }
      continue;
    }
    const char c = bytes[at++];
    // Outside a body a zero byte ends what this packet is read for.
    if (c == 0) return false;
    switch (phase_) {
      case Phase::kMethod:
        if (c == ' ') {
          // Methods are compared case-sensitively. An overlong method closes the connection
          // instead of rejecting it.
          if (method_ == "GET") {
            post_ = false;
          } else if (method_ == "POST") {
            post_ = true;
          } else {
            reject();
            return false;
          }
          phase_ = Phase::kPath;
        } else {
          if (method_.size() >= kMaxLine) return true;
          method_ += c;
        }
        break;
      case Phase::kPath:
        // A single space ends the path, so "GET /a b HTTP/1.1" has path "/a" and version "b
        // HTTP/1.1". The version is never checked.
        if (c == ' ') {
          phase_ = Phase::kVersion;
        } else {
          if (path_.size() >= kMaxLine) return true;
          path_ += c;
        }
        break;
      case Phase::kVersion:
      case Phase::kHeaders: {
        std::string& text = phase_ == Phase::kVersion ? version_ : line_;
        // A line ends only at CR LF. A lone LF is kept as a character of the line, and a CR
        // followed by anything else rejects the request.
        if (carriageReturn_) {
          carriageReturn_ = false;
          if (c != '\n') {
            reject();
            return false;
          }
          if (phase_ == Phase::kVersion) {
            phase_ = Phase::kHeaders;
            break;
          }
          // The empty line ends the headers; headersDone may still refuse the request.
          if (line_.empty()) {
            if (!headersDone()) return false;
            phase_ = Phase::kBody;
            break;
          }
          // Counts line contents only, without their CR LF; continuation lines count too.
          headerBytes_ += line_.size();
          if (headerBytes_ > kMaxHeaderBytes) return true;
          if (isBlank(line_[0])) {
            // A continuation; one before any header line starts a line.
            size_t skip = 0;
            while (skip < line_.size() && isBlank(line_[skip])) ++skip;
            if (lines_.empty()) {
              lines_.push_back(line_.substr(skip));
            } else {
              // Folded text is appended with no separator: "X: a" followed by " b" gives "X: ab".
              lines_.back().append(line_, skip, std::string::npos);
            }
          } else {
            if (lines_.size() >= kMaxHeaderLines) return true;
            lines_.push_back(line_);
          }
          line_.clear();
        } else if (c == '\r') {
          carriageReturn_ = true;
        } else {
          if (text.size() >= kMaxLine) return true;
          text += c;
        }
        break;
      }
      default:
        break;
    }
  }
  return false;
}

// The name is the text before the first colon, in lower case. A line without a colon becomes a
// name with an empty value. Leading blanks of the value are dropped and trailing ones kept, and a
// repeated name keeps its last value.
bool CHttpActor::headersDone() {
  for (const std::string& line : lines_) {
    const size_t colon = line.find(':');
    std::string name = asciiLower(line.substr(0, colon));
    size_t start = colon == std::string::npos ? line.size() : colon + 1;
    while (start < line.size() && isBlank(line[start])) ++start;
    headers_[name] = line.substr(start);
  }
  // Only a POST needs a length; a GET's content-length is ignored.
  if (post_) {
    const auto found = headers_.find("content-length");
    if (found == headers_.end()) {
      reject();
      return false;
    }
    // A length over the bound cannot be answered: refuse the request.
    if (!parseLength(found->second, kMaxBody, &expected_)) {
      reject();
      return false;
    }
  }
  return true;
}

// Writes the status line, then Date, Connection and Content-Length (the body's size), then the
// caller's headers in name order. text/html is added unless a Content-Type was given in any letter
// case. The % 7 and % 12 keep the indices within the name tables.
std::string CHttpActor::formatResponse(const std::string& status, const std::string& body, bool keepAlive,
                                       const HeaderMap& headers, std::time_t now) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string headerText;
  bool hasType = false;
  for (const auto& entry : headers) {
    headerText += entry.first + ": " + entry.second + "\r\n";
    if (asciiLower(entry.first) == "content-type") hasType = true;
  }
  if (!hasType) headerText += "Content-Type: text/html\r\n";
  std::tm utc{};
  gmtime_r(&now, &utc);
  char head[256];
  std::snprintf(head, sizeof head, "Date: %s, %02d %s %d %d:%02d:%02d GMT\r\nConnection: %s\r\nContent-Length: %zu\r\n",
                kDays[utc.tm_wday % 7], utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour,
                utc.tm_min, utc.tm_sec, keepAlive ? "Keep-Alive" : "close", body.size());
  std::string message;
  message.reserve(status.size() + std::strlen(head) + headerText.size() + body.size() + 16);
  message += "HTTP/1.1 " + status + "\r\n";
  message += head;
  message += headerText;
  message += "\r\n";
  message += body;
  return message;
}

void CHttpActor::respond(const std::string& status, const std::string& body, bool keepAlive,
                         const HeaderMap& headers) {
  queue(formatResponse(status, body, keepAlive, headers, std::time(nullptr)));
}

void CHttpActor::respond(const std::string& status, const std::string& body, bool keepAlive) {
  respond(status, body, keepAlive, HeaderMap());
}

void CHttpActor::sendOk(const std::string& body) { respond("200 OK", body, true); }

// ---- CDebugActor -----------------------------------------------------------

std::vector<std::string> CDebugActor::splitPath(const std::string& path, int charset) {
  // segments starts with one empty entry, so segments[0] exists even for "" or "/". The first byte
  // is skipped as the leading slash. "/var/x" gives {"var","x"} and "/a//b" gives {"a","","b"}; a
  // '/' byte inside a multi-byte character does not split. The max with 1 keeps the loop moving.
  std::vector<std::string> segments(1);
  size_t i = path.empty() ? 0 : 1;
  while (i < path.size()) {
    const size_t n = std::max<size_t>(1, charLength(path.data() + i, path.size() - i, charset));
    if (n == 1 && path[i] == '/') {
      segments.emplace_back();
    } else {
      segments.back().append(path, i, n);
    }
    i += n;
  }
  return segments;
}

// Only backslash and line feed change: "a\b" plus a line feed becomes "a\\b\n".
std::string CDebugActor::escapeValue(const std::string& value, int charset) {
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    const size_t n = std::max<size_t>(1, charLength(value.data() + i, value.size() - i, charset));
    if (n == 1 && value[i] == '\\') {
      out += "\\\\";
    } else if (n == 1 && value[i] == '\n') {
      out += "\\n";
    } else {
      out.append(value, i, n);
    }
    i += n;
  }
  return out;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decoding comes before the checks, so "/%2e%2e/x" decodes to "/../x" and is refused. "/a/"
// becomes "/a/index.html", and root "web" with "/a.css" gives "web/a.css".
std::string CDebugActor::staticPath(const std::string& root, const std::string& requestPath) {
  std::string path;
  for (size_t i = 0; i < requestPath.size(); ++i) {
    const char c = requestPath[i];
    if (c == '+') {
      path += ' ';
    } else if (c == '%' && i + 2 < requestPath.size() && hexValue(requestPath[i + 1]) >= 0 &&
               hexValue(requestPath[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(requestPath[i + 1]) * 16 + hexValue(requestPath[i + 2]));
      i += 2;
    } else {
      // A "%" without two hex digits stands for itself.
      path += c;
    }
  }
  if (path.empty()) path = "/index.html";
  if (path.back() == '/') path += "index.html";
  // Never leave the root: no zero bytes or backslashes, no "." or ".."
  // segments, no empty segment (which would make the rest absolute).
  if (path[0] != '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return "";
  size_t start = 1;
  // Running to start == size also checks a final empty segment.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return "";
    start = end + 1;
  }
  // The root is put in front unchanged; without one the path is relative to
  // the game's folder.
  return root.empty() ? path.substr(1) : root + path;
}

void CDebugActor::serveStatic(const std::string& requestPath) {
  const std::string path = staticPath(root_, requestPath);
  std::string content;
  if (path.empty() || !target_->readFile(path, &content)) {
    respond("404", "404 Not Found", false);
    return;
  }
  HeaderMap headers;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // dot > slash keeps a dot in a folder name from being taken for an extension. Unknown extensions
  // fall back to formatResponse's text/html.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string extension = asciiLower(path.substr(dot + 1));
    if (extension == "css") headers["Content-Type"] = "text/css";
    if (extension == "jpg" || extension == "jpeg") headers["Content-Type"] = "image/jpeg";
    if (extension == "png") headers["Content-Type"] = "image/png";
  }
  respond("200", content, false, headers);
}

void CDebugActor::serveInspector(const std::string& part) {
  if (part.empty()) {
    HeaderMap headers;
    headers["Content-Type"] = "text/html; charset=utf-8";
    respond("200", inspectorPage(), false, headers);
  } else if (part == "layers") {
    respond("200", target_->layerTree(), false);
  } else if (part.compare(0, 10, "log?after=") == 0) {
    respond("200", target_->logSince(std::strtoull(part.c_str() + 10, nullptr, 10)), false);
  } else {
    respond("404", "404 Not Found", false);
  }
}

void CDebugActor::onGet(const std::string& path) {
  // The Host check comes before every route, static files included.
  if (!hostAllowed(requestHeaders())) {
    respond("403", "Forbidden", false);
    return;
  }
  const std::vector<std::string> segments = splitPath(path, target_->charset());
  const std::string& route = segments[0];
  // "/var" lists every variable with escaped values (names are not escaped), and "/var/name" gives
  // one raw value.
  if (route == "var" && segments.size() == 1) {
    std::string body = "{";
    bool first = true;
    for (const auto& entry : target_->variables()) {
      if (!first) body += ",";
      first = false;
      body += "\n\t\"" + entry.first + "\": \"" + escapeValue(entry.second, target_->charset()) + "\"";
    }
    body += "\n}\n";
    respond("200", body, false);
  } else if (route == "var") {
    std::string value;
    // An unknown variable is still a 200, with the text "undefined".
    respond("200", target_->variable(segments[1], &value) ? value : "undefined", false);
  } else if (route == "trace") {
    std::string body;
    for (const auto& entry : target_->trace()) body += entry.first + "(" + std::to_string(entry.second) + "): \n";
    respond("200", body, false);
  } else if (route == "memory_layer") {
    respond("200", target_->memoryReport(), false);
  } else if (route == "font_cache") {
    target_->dumpFontCache();
    respond("200", "", false);
  } else if (root_.empty() && route == "inspector" && segments.size() <= 2) {
    serveInspector(segments.size() == 2 ? segments[1] : std::string());
  } else {
    serveStatic(path);
  }
}

// "localhost:8080" gives "localhost" and is allowed, and so is "[::1]:80". "[::1]x" and
// "127.0.0.1.example.com" are refused.
bool CDebugActor::hostAllowed(const HeaderMap& headers) {
  const auto host = headers.find("host");
  if (host == headers.end()) return true;
  // The name the client used must be a loopback one: a site whose name was
  // made to resolve to 127.0.0.1 sends its own name.
  std::string name = host->second;
  if (name.compare(0, 5, "[::1]") == 0) return name.size() == 5 || name[5] == ':';
  name = name.substr(0, name.find(':'));
  return name == "127.0.0.1" || name == "localhost";
}

bool CDebugActor::postAllowed(const HeaderMap& headers) {
  if (!hostAllowed(headers)) return false;
  const auto origin = headers.find("origin");
  if (origin == headers.end()) return true;
  const auto host = headers.find("host");
  return host != headers.end() && origin->second == "http://" + host->second;
}

void CDebugActor::onPost(const std::string& path, const std::string* body) {
  if (!postAllowed(requestHeaders())) {
    respond("403", "Forbidden", false);
    return;
  }
  // A content-length of 0 runs nothing.
  if (!body) {
    respond("200", "Invalid POST body.", false);
    return;
  }
  const std::vector<std::string> segments = splitPath(path, target_->charset());
  // Any route but "lua" gets an empty 200.
  if (segments[0] != "lua") {
    respond("200", "", false);
    return;
  }
  // Without a second segment the chunk runs and no function is called.
  respond("200", target_->runLua(*body, segments.size() > 1 ? segments[1] : std::string()), false);
}

std::unique_ptr<CActor> CDebugActorFactory::createActor(int socket, const std::string& peer) {
  return std::make_unique<CDebugActor>(socket, peer, target_, root_);
}

// ---- CServerSocket ---------------------------------------------------------

bool CServerSocket::fail(int errorClass, int detail, bool closeAll) {
  // Always true, so callers can return fail(...) directly.
  errorClass_ = errorClass;
  errorDetail_ = detail;
  if (closeAll) closeServer();
  return true;
}

void CServerSocket::closeServer() {
  for (int fd : listeners_) platform::shutdownAndClose(fd);
  listeners_.clear();
  // Clearing the map destroys the actors, and each closes its socket.
  connections_.clear();
}

bool CServerSocket::poll() {
  if (listeners_.empty()) {
    int error = 0;
    // Listeners are reopened on every poll while none is open, so a failed listen is retried on
    // the next frame.
    const int v4 = platform::listenOnLoopback(false, port_, 128, &error);
    if (v4 < 0) return fail(238, error, true);
    listeners_.push_back(v4);
    // ::1 as well where the machine has IPv6; its absence is no failure.
    int error6 = 0;
    const int v6 = platform::listenOnLoopback(true, port_, 128, &error6);
    if (v6 >= 0) listeners_.push_back(v6);
  }

  for (auto it = connections_.begin(); it != connections_.end();) {
    it = it->second->wantsClose() ? connections_.erase(it) : std::next(it);
  }

  std::vector<pollfd> fds;
  // At the connection bound the listeners are polled with no events, so new connections wait in
  // the backlog.
  const bool accepting = connections_.size() < kMaxConnections;
  for (int fd : listeners_) fds.push_back({fd, static_cast<short>(accepting ? POLLIN : 0), 0});
  for (const auto& entry : connections_) {
    short events = 0;
    // Reading pauses while kMaxUnsent or more waits, until the peer reads its answers.
    if (entry.second->unsentBytes() < kMaxUnsent) events |= POLLIN;
    if (entry.second->hasUnsent()) events |= POLLOUT;
    fds.push_back({entry.first, events, 0});
  }
  // A zero timeout makes the poll return at once.
  const int ready = ::poll(fds.data(), fds.size(), 0);
  if (ready < 0) return errno == EINTR ? false : fail(282, errno, true);
  if (ready == 0) return false;

  std::vector<std::pair<int, short>> readiness;
  // Readiness is copied before accepting: accepted sockets were not in this poll, and erasing
  // entries below must not disturb the walk over fds.
  for (size_t i = listeners_.size(); i < fds.size(); ++i) readiness.emplace_back(fds[i].fd, fds[i].revents);
  bool failed = false;
  for (size_t i = 0; i < listeners_.size(); ++i) {
    if (!(fds[i].revents & POLLIN)) continue;
    // Accepts until nothing is pending (-2) or the bound is reached.
    while (connections_.size() < kMaxConnections) {
      std::string peer;
      int error = 0;
      const int fd = platform::acceptConnection(fds[i].fd, &peer, &error);
      if (fd == -2) break;
      if (fd < 0) return fail(299, error, true);
      connections_[fd] = factory_->createActor(fd, peer);
    }
  }
  for (const auto& entry : readiness) {
    const auto found = connections_.find(entry.first);
    if (found == connections_.end()) continue;
    // A connection that ended on receive is erased and not sent to. Only an error recorded in
    // errorClass counts as a failure, not a peer close.
    if ((entry.second & (POLLIN | POLLHUP | POLLERR)) && found->second->receive()) {
      failed |= found->second->errorClass() != 0;
      connections_.erase(found);
      continue;
    }
    // A send that ends the connection always follows an error, so it always counts as a failure.
    if ((entry.second & POLLOUT) && found->second->send()) {
      failed = true;
      connections_.erase(found);
    }
  }
  return failed;
}

}  // namespace velkora
