// Named shared memory and named semaphores (POSIX), the objects of the
// debugger link. Names begin with "/" and hold no other "/". The creating
// side (the debugger) makes them with owner-only permissions and removes
// them; the engine only opens existing ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <semaphore.h>

namespace velkora::platform {

// A named shared-memory object, mapped whole for each access.
class CSharedMemory {
 public:
  CSharedMemory() = default;
  ~CSharedMemory();
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;

  // Opens an existing object for reading and writing. Returns true on failure.
  bool open(const std::string& name);
  // Creates (or takes over) the object with size bytes. Returns true on failure.
  bool create(const std::string& name, size_t size);
  bool isOpen() const { return fd_ >= 0; }

  // Maps the whole object as it is now (the other side chose its size and
  // may change it); null when it cannot be mapped or is empty. *size gets
  // the mapped length. Each map is paired with unmap.
  uint8_t* map(size_t* size);
  void unmap(uint8_t* bytes, size_t size);

 private:
  int fd_ = -1;
};

// A named counting semaphore used as an auto-reset event: post signals it,
// tryWait consumes a signal without blocking.
class CNamedSemaphore {
 public:
  CNamedSemaphore() = default;
  ~CNamedSemaphore();
  CNamedSemaphore(const CNamedSemaphore&) = delete;
  CNamedSemaphore& operator=(const CNamedSemaphore&) = delete;

  bool open(const std::string& name);    // existing only; true on failure
  bool create(const std::string& name);  // fresh, count 0; true on failure
  bool isOpen() const { return sem_ != SEM_FAILED; }

  void post();
  // Consumes one signal if there is one; never waits.
  bool tryWait();
  // Waits up to milliseconds for a signal; true when one was consumed.
  bool timedWait(int milliseconds);

 private:
  sem_t* sem_ = SEM_FAILED;
};

// Removes the named objects (the creating side, when it is done).
void unlinkSharedMemory(const std::string& name);
void unlinkSemaphore(const std::string& name);

}  // namespace velkora::platform
