/*
 * Moves zero-terminated messages from the engine to a debugger through one shared area and two
 * named semaphores. The engine side queues a message while one is in flight. poll or flush
 * collects the acknowledgement and then writes the next message. The debugger side blocks in
 * serve, hands each message to onRequest and posts the acknowledgement. Each side maps the area
 * only for the moment it reads or writes it.
 */
#include "net/process_communication.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace velkora {
namespace {

// Size of the length prefix in front of every message in the area.
constexpr size_t kHeader = 4;

// Decodes the little-endian prefix byte by byte, so the layout does not depend on the host's byte
// order.
uint32_t readLength(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeLength(uint8_t* p, uint32_t n) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(n >> (8 * i));
}

}  // namespace

// An unset or empty variable gives the default, and a name without a leading slash gets one:
// "run2" becomes "/run2".
std::string CProcessCommunication::defaultBaseName() {
  const char* name = std::getenv("VELKORA_DEBUG_LINK");
  if (!name || !*name) return "/Velkora_Debug";
  return name[0] == '/' ? std::string(name) : "/" + std::string(name);
}

// The open and create calls return true on failure. The && chain therefore stops at the first
// failure and marks the link unusable. The debugger also needs an area larger than the 4-byte
// prefix.
CProcessCommunication::CProcessCommunication(Role role, const std::string& base, size_t areaSize)
    : role_(role), base_(base) {
  if (role == kEngine) {
    usable_ = !mapping_.open(base + "_map") && !server_.open(base + "_server") && !client_.open(base + "_client");
  } else {
    usable_ = areaSize > kHeader && !mapping_.create(base + "_map", areaSize) && !server_.create(base + "_server") &&
              !client_.create(base + "_client");
  }
}

// Only the debugger, which created the objects, removes their names. The engine leaves them in
// place.
CProcessCommunication::~CProcessCommunication() {
  if (role_ == kDebugger) {
    platform::unlinkSharedMemory(base_ + "_map");
    platform::unlinkSemaphore(base_ + "_server");
    platform::unlinkSemaphore(base_ + "_client");
  }
}

// The zero byte is part of the message and is counted in its length.
bool CProcessCommunication::sendText(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return sendMessage(bytes.data(), bytes.size());
}

// The message is copied, so the caller's buffer may be reused at once. While one is in flight, the
// oldest queued messages are dropped until the queue holds at most kPendingLimit bytes. The newest
// message always stays, even when it alone exceeds the limit.
bool CProcessCommunication::sendMessage(const uint8_t* bytes, size_t length) {
  if (!usable_) return true;
  auto message = std::make_shared<std::vector<uint8_t>>(bytes, bytes + length);
  if (inFlight_) {
    pendingBytes_ += message->size();
    pending_.push_back(std::move(message));
    while (pendingBytes_ > kPendingLimit && pending_.size() > 1) {
      pendingBytes_ -= pending_.front()->size();
      pending_.pop_front();
    }
    return false;
  }
  write(std::move(message));
  return false;
}

// A message that fits is copied whole. When the area is too small even for a tiny piece, the
// message is dropped and nothing is marked in flight.
void CProcessCommunication::write(Message message) {
  size_t size = 0;
  uint8_t* area = mapping_.map(&size);
  // An area too small for a length and one byte of text plus its zero
  // takes nothing.
  if (!area || size < kHeader + 2) {
    mapping_.unmap(area, size);
    return;
  }
  // The length prefix is 32 bits, so no piece may exceed UINT32_MAX bytes even in a larger area.
  const size_t capacity = std::min<size_t>(size - kHeader, UINT32_MAX);
  std::vector<uint8_t>& bytes = *message;
  size_t count = bytes.size();
  if (count > capacity) {
    // The rest goes next, ahead of anything queued; this piece gets a zero
    // byte of its own.
    count = capacity - 1;
    // Example: a 20-byte area has a capacity of 16. A 30-byte message sends 15 bytes plus a new
    // zero byte, and the other 15 bytes wait at the front of the queue.
    auto rest = std::make_shared<std::vector<uint8_t>>(bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end());
    pendingBytes_ += rest->size();
    pending_.push_front(std::move(rest));
    std::memcpy(area + kHeader, bytes.data(), count);
    area[kHeader + count] = 0;
    ++count;
  } else if (count) {
    std::memcpy(area + kHeader, bytes.data(), count);
  }
  writeLength(area, static_cast<uint32_t>(count));
  mapping_.unmap(area, size);
  server_.post();
  inFlight_ = true;
}

// Does one step per call. While a message is in flight, it only checks without blocking for the
// acknowledgement. When nothing is in flight, it writes the oldest queued message. A message is
// never acknowledged and followed by the next in the same call.
bool CProcessCommunication::poll() {
  if (!usable_) return true;
  if (inFlight_) {
    if (client_.tryWait()) takeReply();
    return false;
  }
  if (!pending_.empty()) {
    Message next = std::move(pending_.front());
    pending_.pop_front();
    pendingBytes_ -= next->size();
    write(std::move(next));
  }
  return false;
}

// Frees the link for the next message even when the area cannot be mapped.
void CProcessCommunication::takeReply() {
  size_t size = 0;
  uint8_t* area = mapping_.map(&size);
  if (area && size >= kHeader) {
    // The reply's length comes from the other program: never past the area.
    const size_t length = std::min<size_t>(readLength(area), size - kHeader);
    onReply(area + kHeader, length);
  }
  mapping_.unmap(area, size);
  inFlight_ = false;
}

// The deadline covers all messages together, not each one. When nothing is in flight, poll writes
// the next message without waiting. A message dropped by write also shrinks the queue, so the loop
// still ends.
void CProcessCommunication::flush(int milliseconds) {
  if (!usable_) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (inFlight_ || !pending_.empty()) {
    if (!inFlight_) {
      poll();
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !client_.timedWait(static_cast<int>(left.count()))) return;
    takeReply();
  }
}

// Returns true whenever the wait succeeded, even if the area could not be mapped. The
// acknowledgement is posted in either case, so the engine is never left waiting.
bool CProcessCommunication::serve(int milliseconds) {
  if (!usable_ || !server_.timedWait(milliseconds)) return false;
  size_t size = 0;
  uint8_t* area = mapping_.map(&size);
  if (area && size >= kHeader) {
    size_t length = std::min<size_t>(readLength(area), size - kHeader);
    onRequest(area + kHeader, &length, size - kHeader);
    // The handler's length is clamped again, so the written prefix never claims more than the area
    // holds.
    writeLength(area, static_cast<uint32_t>(std::min<size_t>(length, size - kHeader)));
  }
  mapping_.unmap(area, size);
  client_.post();
  return true;
}

// By default the area is left as it is, so the reply is the request itself.
void CProcessCommunication::onRequest(uint8_t*, size_t*, size_t) {}
void CProcessCommunication::onReply(const uint8_t*, size_t) {}

}  // namespace velkora
