// The debug HTTP server: a listening socket polled once per frame
// (CServerSocket), one actor per accepted connection made by a factory
// (CActorFactory, CActor), an HTTP/1.1 request parser on the actor
// (CHttpActor) and the debugging routes (CDebugActor, made by
// CDebugActorFactory).
//
// Everything runs on the engine thread inside the frame update and never
// blocks. The server listens on 127.0.0.1 and ::1 only: its POST route runs
// any Lua code, so it must not be reachable from another machine. Whatever
// a peer sends is bounded (line and header sizes, body size, connections,
// unsent answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velkora {

class CActor {
 public:
  CActor(int socket, std::string peer) : peer_(std::move(peer)), socket_(socket) {}
  // Shuts the socket down and closes it.
  virtual ~CActor();
  CActor(const CActor&) = delete;
  CActor& operator=(const CActor&) = delete;

  // The bytes of one receive; true when the connection is to be closed.
  // The base echoes them.
  virtual bool onReceive(const char* bytes, size_t length);
  // True when the server should close the connection before its next poll.
  virtual bool wantsClose() { return false; }

  // Reads what is there and hands it to onReceive; true when the
  // connection ends (peer closed, error, or onReceive asked for it).
  bool receive();
  // Sends queued answers as far as the socket takes them; true when the
  // connection ends on an error.
  bool send();

  int socket() const { return socket_; }
  const std::string& peer() const { return peer_; }
  bool hasUnsent() const { return !sendQueue_.empty(); }
  size_t unsentBytes() const { return unsentBytes_; }
  int errorClass() const { return errorClass_; }
  int errorDetail() const { return errorDetail_; }
  // Everything queued so far and not yet sent, joined (for tests and fuzzing
  // without a socket).
  std::string takeUnsent();

  static constexpr size_t kReceiveSize = 4096;

 protected:
  void queue(std::string bytes);

 private:
  void closeSocket();

  std::string peer_;
  int errorClass_ = 0;
  int errorDetail_ = 0;
  int socket_ = -1;
  size_t frontSent_ = 0;
  size_t unsentBytes_ = 0;
  std::deque<std::string> sendQueue_;
};

class CActorFactory {
 public:
  virtual ~CActorFactory() = default;
  virtual std::unique_ptr<CActor> createActor(int socket, const std::string& peer);
};

// HTTP/1.1 requests (GET and POST) in any number of pieces, several per
// packet answered in order.
class CHttpActor : public CActor {
 public:
  using HeaderMap = std::map<std::string, std::string>;
  using CActor::CActor;

  // Always false, except when a peer exceeds a bound: the connection is
  // closed then (it cannot be brought back in step).
  bool onReceive(const char* bytes, size_t length) override;

  virtual void sendOk(const std::string& body);
  virtual void respond(const std::string& status, const std::string& body, bool keepAlive, const HeaderMap& headers);
  virtual void respond(const std::string& status, const std::string& body, bool keepAlive);
  virtual void onGet(const std::string& path) = 0;
  // body is null for a POST that carries no body (content-length 0).
  virtual void onPost(const std::string& path, const std::string* body) = 0;

  // The whole answer for a moment (UTC).
  static std::string formatResponse(const std::string& status, const std::string& body, bool keepAlive,
                                    const HeaderMap& headers, std::time_t now);

  // Bounds on what a peer may send.
  static constexpr size_t kMaxLine = 8192;           // request line part or one header line
  static constexpr size_t kMaxHeaderLines = 100;
  static constexpr size_t kMaxHeaderBytes = 65536;   // all header lines together
  static constexpr size_t kMaxBody = 1 << 20;        // a POST body (Lua code)
  // Requests rejected so far (a method other than GET/POST, a bare carriage
  // return, a POST without content-length): not answered.
  int rejectedRequests() const { return rejected_; }

 protected:
  // The headers of the request being answered (names in lower case).
  const HeaderMap& requestHeaders() const { return headers_; }

 private:
  enum class Phase { kStart, kMethod, kPath, kVersion, kHeaders, kBody };
  // false when the request breaks the rules (rest of the packet dropped).
  bool headersDone();
  void reject();

  Phase phase_ = Phase::kStart;
  std::string method_;
  bool post_ = false;
  std::string path_;
  std::string version_;
  bool carriageReturn_ = false;
  std::string line_;
  std::vector<std::string> lines_;
  size_t headerBytes_ = 0;
  HeaderMap headers_;
  size_t expected_ = 0;
  std::string body_;
  int rejected_ = 0;
};

// What the debugging routes read from the engine.
class IDebugTarget {
 public:
  virtual ~IDebugTarget() = default;
  // Every variable (name -> value as text).
  virtual std::map<std::string, std::string> variables() = 0;
  virtual bool variable(const std::string& name, std::string* value) = 0;
  // The current position, then the call stack from the most recent entry:
  // (file, line of the block at the position).
  virtual std::vector<std::pair<std::string, int>> trace() = 0;
  virtual std::string memoryReport() = 0;
  virtual void dumpFontCache() = 0;
  // Runs code; when it ran, calls function (if not empty) and answers the
  // Lua state's response text or error.
  virtual std::string runLua(const std::string& code, const std::string& function) = 0;
  // Reads a static file by game path; false when it cannot be opened.
  virtual bool readFile(const std::string& path, std::string* content) = 0;
  // The engine's charset (multi-byte characters are stepped over).
  virtual int charset() = 0;
  // For the inspector page: the shown layer tree, one layer a line
  // (indented by depth), and the log lines written after sequence number
  // after: the newest number on the first line, then one line each.
  virtual std::string layerTree() { return std::string(); }
  virtual std::string logSince(uint64_t /*after*/) { return "0\n"; }
};

class CDebugActor : public CHttpActor {
 public:
  CDebugActor(int socket, std::string peer, std::shared_ptr<IDebugTarget> target, std::string root)
      : CHttpActor(socket, std::move(peer)), target_(std::move(target)), root_(std::move(root)) {}
  void onGet(const std::string& path) override;
  void onPost(const std::string& path, const std::string* body) override;

  // The path without its leading "/" split at "/" (whole characters only).
  static std::vector<std::string> splitPath(const std::string& path, int charset);
  // The game path of a static request, or "" when it would leave the root
  // (".." segments, an absolute path, a zero byte, a backslash).
  static std::string staticPath(const std::string& root, const std::string& requestPath);
  // Backslashes doubled, line feeds written as \n (whole characters only).
  static std::string escapeValue(const std::string& value, int charset);
  // Whether a POST may run Lua: hostAllowed(), and then requests without an
  // Origin header (programs) may; a browser's must come from the page's own
  // loopback origin, so that no other web site can make the browser send
  // code here.
  static bool postAllowed(const HeaderMap& headers);
  // Whether a request may be answered at all: without a Host header
  // (programs) it may; with one, the name must be a loopback one, so that a
  // web page whose own name was pointed at 127.0.0.1 (DNS rebinding) can
  // neither read the answers nor start anything here.
  static bool hostAllowed(const HeaderMap& headers);

 private:
  void serveStatic(const std::string& path);
  // "/inspector" (part empty), "/inspector/layers", "/inspector/log?after=N".
  void serveInspector(const std::string& part);

  std::shared_ptr<IDebugTarget> target_;
  std::string root_;
};

class CDebugActorFactory : public CActorFactory {
 public:
  CDebugActorFactory(std::shared_ptr<IDebugTarget> target, std::string root)
      : target_(std::move(target)), root_(std::move(root)) {}
  std::unique_ptr<CActor> createActor(int socket, const std::string& peer) override;

 private:
  std::shared_ptr<IDebugTarget> target_;
  std::string root_;
};

class CServerSocket {
 public:
  CServerSocket(std::shared_ptr<CActorFactory> factory, uint16_t port) : factory_(std::move(factory)), port_(port) {}
  ~CServerSocket() { closeServer(); }
  CServerSocket(const CServerSocket&) = delete;
  CServerSocket& operator=(const CServerSocket&) = delete;

  // One non-blocking round: (re)open the listeners, accept, receive, send.
  // True when a step failed (recorded in errorClass/errorDetail).
  bool poll();

  uint16_t port() const { return port_; }
  bool listening() const { return !listeners_.empty(); }
  size_t connectionCount() const { return connections_.size(); }
  int errorClass() const { return errorClass_; }
  int errorDetail() const { return errorDetail_; }

  static constexpr size_t kMaxConnections = 64;
  // A connection whose peer does not read its answers is not read from
  // while this much waits to be sent.
  static constexpr size_t kMaxUnsent = 8 << 20;

 private:
  bool fail(int errorClass, int detail, bool closeAll);
  void closeServer();

  std::shared_ptr<CActorFactory> factory_;
  uint16_t port_;
  std::vector<int> listeners_;
  int errorClass_ = 0;
  int errorDetail_ = 0;
  std::map<int, std::unique_ptr<CActor>> connections_;
};

}  // namespace velkora
