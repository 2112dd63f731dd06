// CVelkoraHttp: the engine's script HTTP service behind httpget, httppost
// and unison. At most one script request runs at a time; the engine waits
// for it in its HTTP wait state and calls update() once per frame.
//
// A request's result goes into the variables its tag names (varname_code:
// the status, or -1 / -2 / -3 when connecting / sending / receiving failed;
// varname_data: the body, or the failure text "message (class,detail)"),
// then the tag's file / label / call / handler runs like an event. A
// non-zero s.http.cancel drops the request without either.
//
// Every wait for the network is bounded: s.http.timeout (milliseconds;
// default 30000) without any byte moving fails the request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/script_block.h"

namespace velkora {

class CHttpSocket;
class CVelkora;

class CVelkoraHttp {
 public:
  explicit CVelkoraHttp(CVelkora& engine);
  ~CVelkoraHttp();
  CVelkoraHttp(const CVelkoraHttp&) = delete;
  CVelkoraHttp& operator=(const CVelkoraHttp&) = delete;

  // httpget and httppost: enters the HTTP wait state and starts the request.
  void request(const CScriptBlock& block);
  // The frame's poll while the engine waits in the HTTP wait state.
  void update();
  bool isRunning() const { return running_; }
  // unison: the blocking cloud save exchange.
  void unison(const CScriptBlock& block);

  static constexpr uint32_t kDefaultTimeoutMs = 30000;

 private:
  uint32_t timeoutMs();
  // Builds the request into socket_ (false) or reports a script error (true).
  bool prepare(const CScriptBlock& block, bool post, std::string& target, std::string& body);
  void finish();

  CVelkora& engine_;
  bool nat64_ = false;
  std::unique_ptr<CHttpSocket> socket_;
  CScriptBlock block_;
  bool running_ = false;
  bool startFailed_ = false;
};

}  // namespace velkora
