// CProcessCommunication: the link between the engine and a debugger
// program on the same machine, made of one shared-memory message area and
// two semaphores standing for events:
//   base + "_map"     the message area: a 32-bit little-endian length, then
//                     that many bytes;
//   base + "_server"  posted by the engine when it has written a message;
//   base + "_client"  posted by the debugger when it has taken it (it may
//                     have written a reply in the same layout first).
// The debugger creates the objects and removes them; the engine only opens
// them and never waits: at most one message is in flight, later ones wait
// in a queue and go out one per poll after the acknowledgement.
//
// The base name is "/Velkora_Debug" unless the environment variable
// VELKORA_DEBUG_LINK names another (so that parallel runs do not meet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/named_ipc.h"

namespace velkora {

class CProcessCommunication {
 public:
  enum Role { kEngine = 0, kDebugger = 1 };

  // The engine opens existing objects (unusable when one is missing; never
  // retried); the debugger creates them with an area of areaSize bytes.
  CProcessCommunication(Role role, const std::string& base, size_t areaSize = 0);
  virtual ~CProcessCommunication();
  CProcessCommunication(const CProcessCommunication&) = delete;
  CProcessCommunication& operator=(const CProcessCommunication&) = delete;

  // The base name in force: VELKORA_DEBUG_LINK or "/Velkora_Debug".
  static std::string defaultBaseName();

  bool usable() const { return usable_; }
  bool inFlight() const { return inFlight_; }
  size_t pendingCount() const { return pending_.size(); }

  // Engine side. Both return true on failure (an unusable link; the message
  // is dropped). A message is a zero-terminated text: one larger than the
  // area goes out in pieces that each end with a zero byte.
  bool sendMessage(const uint8_t* bytes, size_t length);
  bool sendText(const std::string& text);
  // Collects an acknowledgement, or else sends the oldest queued message.
  bool poll();

  // Waits at most milliseconds in all for the debugger to take the message
  // in flight and the queued ones (the engine's last messages before "EXIT").
  void flush(int milliseconds);

  // Debugger side: waits up to milliseconds for a message, hands it to
  // onRequest, writes the reply and acknowledges. True when one was served.
  bool serve(int milliseconds);

  // Queued bytes beyond this are dropped from the oldest message on, so a
  // debugger that stopped answering cannot make the engine grow for ever.
  static constexpr size_t kPendingLimit = 8u << 20;

 protected:
  // Debugger side: the message (length bytes); the handler may replace it
  // with a reply of at most capacity bytes and set length to its size.
  virtual void onRequest(uint8_t* bytes, size_t* length, size_t capacity);
  // Engine side: the debugger's reply; the engine takes no action on it.
  virtual void onReply(const uint8_t* bytes, size_t length);

 private:
  using Message = std::shared_ptr<std::vector<uint8_t>>;
  void write(Message message);
  void takeReply();

  Role role_;
  std::string base_;
  platform::CSharedMemory mapping_;
  platform::CNamedSemaphore server_;
  platform::CNamedSemaphore client_;
  bool usable_ = false;
  bool inFlight_ = false;
  std::deque<Message> pending_;
  size_t pendingBytes_ = 0;
};

}  // namespace velkora
