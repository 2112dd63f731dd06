// The cloud save exchange of the unison tag: keeps one save file in step
// with the copy a remote service holds.
//
// 1. GET server?mode=info&appname=..&id=..&pass=..&filename=.. (values
//    URL-encoded); the answer "OK,<time>" gives the service's time of its
//    copy, "NG,<text>" a refusal.
// 2. When the local file is older than that (a missing file counts as time
//    0): GET ...?mode=down&... and the body replaces the local file.
// 3. Otherwise: POST a multipart form (mode=up, appname, id, pass, filename,
//    filetime, and the file as "file"); the answer "OK" or "NG,<text>".
//
// Everything blocks, polling the socket in 1 ms steps; the socket timeout
// bounds each wait. The local file is replaced only by a complete 2xx
// download.
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

struct CCloudSaveRequest {
  std::string server;  // base URL: scheme, host, optional port, path
  std::string appname;
  std::string id;
  std::string pass;
  std::string file;  // relative to the save folder (engine charset)
  int charset = 0;   // the engine charset of file and of the messages
  bool nat64 = false;
  uint32_t timeoutMs = 0;
};

// Runs the exchange (the current directory is the save folder meanwhile).
// Returns "" on success, else the error text in the engine charset.
std::string synchroniseCloudSave(const CCloudSaveRequest& request);

// The local time of a file as the service compares it: its last-write time
// as local calendar fields, read back with daylight saving off. 0 when the
// file cannot be examined.
int64_t cloudSaveFileTime(const std::string& osPath);

}  // namespace velkora
