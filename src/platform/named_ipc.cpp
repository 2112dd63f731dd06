/*
 * Wraps POSIX named shared memory and semaphores. Each class holds one descriptor or handle, and
 * its destructor closes it but never removes the name; unlinkSharedMemory and unlinkSemaphore do
 * that. Shared memory is mapped afresh for each access through a map and unmap pair. Both open and
 * create return true on failure, unlike the wait calls, which return true on success.
 */
#include "platform/named_ipc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace velkora::platform {

CSharedMemory::~CSharedMemory() {
  if (fd_ >= 0) ::close(fd_);
}

bool CSharedMemory::open(const std::string& name) {
  fd_ = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  return fd_ < 0;
}

bool CSharedMemory::create(const std::string& name, size_t size) {
  ::shm_unlink(name.c_str());
  fd_ = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) return true;
  // A new object has length 0; ftruncate gives it size bytes, zero-filled.
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    ::close(fd_);
    fd_ = -1;
    return true;
  }
  return false;
}

uint8_t* CSharedMemory::map(size_t* size) {
  *size = 0;
  struct stat info {};
  // The size is read at every call because the other side may have resized the object.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size <= 0) return nullptr;
  const size_t length = static_cast<size_t>(info.st_size);
  void* bytes = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (bytes == MAP_FAILED) return nullptr;
  *size = length;
  return static_cast<uint8_t*>(bytes);
}

void CSharedMemory::unmap(uint8_t* bytes, size_t size) {
  if (bytes) ::munmap(bytes, size);
}

CNamedSemaphore::~CNamedSemaphore() {
  if (sem_ != SEM_FAILED) ::sem_close(sem_);
}

bool CNamedSemaphore::open(const std::string& name) {
  sem_ = ::sem_open(name.c_str(), 0);
  return sem_ == SEM_FAILED;
}

bool CNamedSemaphore::create(const std::string& name) {
  ::sem_unlink(name.c_str());
  sem_ = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  return sem_ == SEM_FAILED;
}

void CNamedSemaphore::post() {
  if (sem_ != SEM_FAILED) ::sem_post(sem_);
}

bool CNamedSemaphore::tryWait() {
  if (sem_ == SEM_FAILED) return false;
  // A signal interrupting the call retries it; any other error, such as no pending signal, returns
  // false.
  while (::sem_trywait(sem_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool CNamedSemaphore::timedWait(int milliseconds) {
  if (sem_ == SEM_FAILED) return false;
  // sem_timedwait needs an absolute CLOCK_REALTIME deadline. For example, at 10.9 s plus 250 ms,
  // tv_nsec becomes 1.15e9, which normalises to 11 s and 0.15e9 ns.
  timespec deadline{};
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (::sem_timedwait(sem_, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void unlinkSharedMemory(const std::string& name) { ::shm_unlink(name.c_str()); }
void unlinkSemaphore(const std::string& name) { ::sem_unlink(name.c_str()); }

}  // namespace velkora::platform
