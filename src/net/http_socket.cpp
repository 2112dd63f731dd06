/*
 * Drives one HTTP request at a time through phase_: start queues the request text and chooses
 * reuse or a new connection, poll advances connecting, sending and receiving, and consume hands
 * received bytes to parser_. The body sink set in the constructor routes body bytes into body_,
 * into the atomic file output_, or nowhere. onHead follows redirects and opens the output file,
 * onComplete commits it and decides whether the connection stays open, and failWith records where
 * a request broke. A reused connection that fails before any response byte is retried once on a
 * fresh one.
 */
#include "net/http_socket.h"

#include "net/net_errors.h"
#include "net/url.h"

namespace velkora {

namespace {

// A poll reads at most this much, so one frame never stalls on a fast peer.
constexpr size_t kReadBudgetPerPoll = 8 * 1024 * 1024;

// Header names and values lose line breaks: a value taken from a variable
// must not be able to start a header (or a request) of its own.
std::string headerSafe(const std::string& text) {
  // Removes only CR and LF; other control characters pass unchanged.
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// Only these four codes are followed; any other 3xx is returned as the final answer.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307; }

}  // namespace

const char CHttpSocket::kUserAgent[] = "CHttpSocket/1.0 (Windows) Velkora Framework";

// Port 0 picks the scheme's default, 443 with TLS and 80 without, for both the base socket and
// setPeer.
CHttpSocket::CHttpSocket(const std::string& host, uint16_t port, bool secure)
    : CClientSocket(host, port != 0 ? port : (secure ? 443 : 80)) {
  setPeer(host, port != 0 ? port : (secure ? 443 : 80), secure);
  parser_.setBodySink([this](const char* data, size_t size) -> int {
    // A non-2xx answer meant for a file is read to its end but dropped, so the connection stays
    // usable and the old file is kept.
    if (discardBody_) return 0;
    if (output_.isOpen()) {
      // A write that reports failure becomes an error class naming the body's framing, which fails
      // the parse.
      if (output_.write(data, size)) return parser_.isChunked() ? net::kErrFileWriteChunked : net::kErrFileWriteLength;
      return 0;
    }
    // Checked before appending, so body_ never exceeds kMaxMemoryBody.
    if (body_.size() + size > net::kMaxMemoryBody) return net::kErrBodyTooLarge;
    body_.append(data, size);
    return 0;
  });
}

std::string CHttpSocket::headText(const char* method, const std::string& target) const {
  std::string path = target;
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  // Any colon in the host is taken as an IPv6 literal and bracketed in Host, e.g. [::1].
  const bool ipv6 = host().find(':') != std::string::npos;
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + (ipv6 ? "[" + host() + "]" : host()) +
         "\r\nUser-Agent: " + kUserAgent + "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";
}

std::string CHttpSocket::getText(const std::string& target) const {
  std::string text = headText("GET", target);
  for (const auto& [name, value] : requestHeaders_) text += headerSafe(name) + ": " + headerSafe(value) + "\r\n";
  return text + "\r\n";
}

std::string CHttpSocket::postText(const std::string& target, const std::string& body) const {
  // Content-Length is the byte size of body, which follows the blank line unchanged.
  std::string text = headText("POST", target) + "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : requestHeaders_) text += headerSafe(name) + ": " + headerSafe(value) + "\r\n";
  return text + "\r\n" + body;
}

bool CHttpSocket::get(const std::string& target) {
  // Each new top-level request restarts the redirect count; redirect() calls start directly and
  // keeps it.
  redirects_ = 0;
  return start(getText(target), true);
}

bool CHttpSocket::post(const std::string& target, const std::string& body) {
  redirects_ = 0;
  return start(postText(target, body), true);
}

bool CHttpSocket::start(std::string request, bool allowReuse) {
  output_.discard();
  body_.clear();
  parser_.reset();
  discardBody_ = false;
  responseState_ = kIdle;
  failureCode_ = 0;
  anyResponseByte_ = false;
  request_ = std::move(request);
  // An open connection is reused only when nothing is still queued on it and it is not stale.
  reused_ = allowReuse && isConnected() && !hasQueued() && !isStale();
  // A true result from connect() ends the request at once with failure code -1, and start reports
  // it could not start.
  if (!reused_ && connect()) {
    phase_ = Phase::kFailed;
    failureCode_ = -1;
    return true;
  }
  touch();
  queue(request_);
  phase_ = Phase::kConnecting;
  return false;
}

void CHttpSocket::abort() {
  cancel();
  close();
  output_.discard();
  phase_ = Phase::kIdle;
}

CHttpSocket::Result CHttpSocket::failWith(int code) {
  close();
  output_.discard();
  phase_ = Phase::kFailed;
  failureCode_ = code;
  return Result::kFailed;
}

bool CHttpSocket::retryFresh() {
  // Retries only once (reused_ is cleared) and only before any response byte, so a partly received
  // answer is never requested twice.
  if (!reused_ || anyResponseByte_) return false;
  close();
  reused_ = false;
  if (connect()) return false;
  queue(request_);
  phase_ = Phase::kConnecting;
  return true;
}

CHttpSocket::Result CHttpSocket::poll() {
  for (;;) {
    switch (phase_) {
      case Phase::kIdle:
      case Phase::kDone:
        return Result::kComplete;
      case Phase::kFailed:
        return Result::kFailed;
      case Phase::kConnecting: {
        const Progress p = pollConnect();
        if (p == Progress::kFailed) return failWith(-1);
        if (p == Progress::kPending) return Result::kRunning;
        phase_ = Phase::kSending;
        break;
      }
      case Phase::kSending: {
        const Progress p = flush();
        if (p == Progress::kFailed) {
          if (retryFresh()) break;
          return failWith(-2);
        }
        if (p == Progress::kPending) return Result::kRunning;
        phase_ = Phase::kReceiving;
        break;
      }
      case Phase::kReceiving: {
        // Each received block shrinks the budget; once spent, poll returns kRunning and the next
        // call goes on.
        size_t budget = kReadBudgetPerPoll;
        while (phase_ == Phase::kReceiving && budget > 0) {
          const Receive r = receive();
          if (r == Receive::kNothing) return Result::kRunning;
          if (r == Receive::kFailed) {
            // After a retry phase_ is kConnecting, so this break leaves the while and the outer
            // loop starts connecting.
            if (retryFresh()) break;
            return failWith(-3);
          }
          if (r == Receive::kClosed) {
            if (retryFresh()) break;
            const auto step = parser_.peerClosed();
            if (step == CHttpResponseParser::Step::kFailed) {
              fail(parser_.errorClass(), 0);
              return failWith(-3);
            }
            // excess is true so the closed connection is not kept.
            return onComplete(true);
          }
          anyResponseByte_ = true;
          budget -= std::min(budget, receivedSize());
          const Result result = consume(received(), receivedSize());
          if (result != Result::kRunning) return result;
        }
        if (phase_ == Phase::kReceiving) return Result::kRunning;
        break;
      }
    }
  }
}

CHttpSocket::Result CHttpSocket::consume(const char* data, size_t size) {
  size_t at = 0;
  for (;;) {
    size_t used = 0;
    // One block may hold the end of the head and the start of the body, so after kHead the
    // remaining bytes are fed again.
    const auto step = parser_.feed(data + at, size - at, used);
    at += used;
    switch (step) {
      case CHttpResponseParser::Step::kNeedMore:
        return Result::kRunning;
      case CHttpResponseParser::Step::kFailed:
        fail(parser_.errorClass(), 0);
        return failWith(-3);
      case CHttpResponseParser::Step::kComplete:
        return onComplete(at < size);
      case CHttpResponseParser::Step::kHead: {
        const Result r = onHead();
        // A redirect started a new request; the rest of these bytes belong
        // to the old connection.
        if (r != Result::kRunning || phase_ != Phase::kReceiving) return r;
        break;
      }
    }
  }
}

CHttpSocket::Result CHttpSocket::onHead() {
  const int code = parser_.status();
  // The count is checked before redirect() starts the next request.
  if (!noRedirects_ && isRedirect(code) && !parser_.header("location").empty()) {
    if (++redirects_ > net::kMaxRedirects) {
      fail(net::kErrTooManyRedirects, 0);
      return failWith(-3);
    }
    if (redirect()) return failWith(-1);
    return Result::kRunning;
  }
  responseState_ = parser_.isChunked() ? kReadingChunked : kReadingLength;
  // Only a successful answer may replace the output file.
  if (!outputPath_.empty()) {
    // Statuses outside 200..299 leave output_ unopened, so the old file stays in place.
    discardBody_ = code < 200 || code >= 300;
    if (!discardBody_ && output_.open(outputPath_)) {
      fail(parser_.isChunked() ? net::kErrFileOpenChunked : net::kErrFileOpenLength, 0);
      return failWith(-3);
    }
  }
  return Result::kRunning;
}

bool CHttpSocket::redirect() {
  const CUrl location(parser_.header("location"));
  std::string target = location.requestTarget();
  // The same peer is kept, but closing makes the new request open a fresh connection.
  if (location.host().empty()) {
    // A location without a host names a path on the same server.
    const std::string relative = parser_.header("location");
    // Example: Location "next.html" becomes target "/next.html".
    if (!relative.empty() && relative[0] != '/') target = "/" + relative;
    close();
  } else {
    if (location.badPort()) return fail(net::kErrResolve, 0);
    const bool secure = location.scheme().empty() ? false : location.isSecure();
    setPeer(location.host(), location.effectivePort(), secure);
  }
  // The redirected request is always a GET and never reuses the connection.
  return start(getText(target), false);
}

CHttpSocket::Result CHttpSocket::onComplete(bool excess) {
  responseState_ = kComplete;
  // The file is committed before the request counts as done; a failed commit fails it with -3.
  if (output_.isOpen() && output_.commit()) {
    fail(net::kErrFileCommit, 0);
    return failWith(-3);
  }
  // Bytes beyond the response cannot be the start of an answer to a request
  // not yet sent: the connection is not trusted again.
  if (excess || !parser_.keepAlive()) close();
  phase_ = Phase::kDone;
  return Result::kComplete;
}

CHttpSocket::Result CHttpSocket::wait() {
  for (;;) {
    const Result r = poll();
    if (r != Result::kRunning) return r;
    waitForIo(1);
  }
}

}  // namespace velkora
