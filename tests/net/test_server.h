// The HTTP test server (http_test_server.py beside this file), started for a
// test and stopped with it. It listens on 127.0.0.1 only, on free ports.
#pragma once

#include <map>
#include <string>

#include "support/test_support.h"

namespace velkora::test {

class HttpTestServer {
 public:
  // Starts the server and waits until it listens. Aborts the test when it
  // cannot start.
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http", "http2", "https", "https_untrusted", "https_wrongname".
  int port(const std::string& name) const { return ports_.at(name); }
  // "http://127.0.0.1:PORT" for a listener.
  std::string base(const std::string& name = "http") const;
  // The authority that signed the "https" certificate (PEM file).
  std::string caFile() const { return dir_.file("ca.pem"); }
  // The server's folder (certificates, cloud storage, cloud.log).
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  int pid_ = -1;
  int stdinFd_ = -1;
  std::map<std::string, int> ports_;
};

}  // namespace velkora::test
