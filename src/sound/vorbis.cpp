/*
 * Decodes Ogg Vorbis through libvorbisfile with callbacks that read either the shared file or,
 * after preload(), a private copy of the encoded bytes, chosen by inMemory_. open() resets all
 * state, opens the stream and records rate, channels and decoded size; read() decodes 16-bit PCM
 * and, at the end of the stream, hands over to the continuation source for good. rewind() restarts
 * the stream by reopening it, or restarts only the continuation once that has taken over.
 */
#include "sound/vorbis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "file/file.h"

namespace velkora {

// Zeroed so the stream struct holds no garbage before the first open.
CVorbis::CVorbis() { std::memset(&stream_, 0, sizeof stream_); }

CVorbis::~CVorbis() { closeStream(); }

size_t CVorbis::readCallback(void* out, size_t size, size_t count, void* source) {
  auto* self = static_cast<CVorbis*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t bytes = size * count;
  if (self->inMemory_) {
    const size_t left = self->memory_.size() - std::min(self->memoryPosition_, self->memory_.size());
    // Whole items only: size 4 and count 10 with 22 bytes left copy 20 bytes and return 5.
    const size_t n = std::min(bytes, left) / size * size;
    std::memcpy(out, self->memory_.data() + self->memoryPosition_, n);
    self->memoryPosition_ += n;
    return n / size;
  }
  return self->file_ ? self->file_->read(out, bytes) / size : 0;
}

int CVorbis::seekCallback(void* source, ogg_int64_t offset, int origin) {
  auto* self = static_cast<CVorbis*>(source);
  if (!self->inMemory_) return self->file_ ? self->file_->seek(offset, origin) : -1;
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(self->memoryPosition_); break;
    case SEEK_END: base = static_cast<int64_t>(self->memory_.size()); break;
    default: return -1;
  }
  const int64_t size = static_cast<int64_t>(self->memory_.size());
  // Rejects targets past the end, tested without overflow, or before the start: with 100 bytes,
  // SEEK_END -10 lands at 90 and SEEK_END +5 fails.
  if ((offset > 0 && base > size - offset) || base + offset < 0) return -1;
  self->memoryPosition_ = static_cast<size_t>(std::min(base + offset, size));
  return 0;
}

// The file belongs to the source, not to the stream: closing the stream
// (ov_clear) leaves it open for a reopen or for the next decoder.
int CVorbis::closeCallback(void*) { return 0; }

long CVorbis::tellCallback(void* source) {
  auto* self = static_cast<CVorbis*>(source);
  if (self->inMemory_) return static_cast<long>(self->memoryPosition_);
  return self->file_ ? static_cast<long>(self->file_->tell()) : -1;
}

bool CVorbis::openStream() {
  closeStream();
  const ov_callbacks callbacks = {&CVorbis::readCallback, &CVorbis::seekCallback, &CVorbis::closeCallback,
                                  &CVorbis::tellCallback};
  if (ov_open_callbacks(this, &stream_, nullptr, 0, callbacks) < 0) {
    // ov_open_callbacks clears the stream itself on failure.
    std::memset(&stream_, 0, sizeof stream_);
    return true;
  }
  streamOpen_ = true;
  return false;
}

void CVorbis::closeStream() {
  if (!streamOpen_) return;
  ov_clear(&stream_);
  std::memset(&stream_, 0, sizeof stream_);
  streamOpen_ = false;
}

bool CVorbis::open(std::shared_ptr<CFile> file) {
  closeStream();
  continuation_.reset();
  inContinuation_ = false;
  memory_.clear();
  inMemory_ = false;
  memoryPosition_ = 0;
  file_ = std::move(file);
  // The file may have been read by a decoder that refused it before us.
  if (!file_ || file_->seek(0, SEEK_SET) != 0 || openStream()) {
    file_.reset();
    return true;
  }
  const vorbis_info* info = ov_info(&stream_, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) {
    closeStream();
    file_.reset();
    return true;
  }
  sampleRate_ = static_cast<uint32_t>(info->rate);
  channels_ = static_cast<uint16_t>(std::min(info->channels, 0xFFFF));
  const ogg_int64_t samples = ov_pcm_total(&stream_, -1);
  // Two bytes per sample per channel: 44100 stereo samples give 176400 bytes, clamped to 32 bits.
  const uint64_t bytes = samples > 0 ? static_cast<uint64_t>(samples) * channels_ * 2 : 0;
  dataSize_ = static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
  continuation_ = openSoundContinuation(*file_, [] { return std::make_shared<CVorbis>(); });
  return false;
}

int CVorbis::read(void* buffer, int bytes) {
  if (inContinuation_) return continuation_->read(buffer, bytes);
  // Negative when the stream failed to open, or to reopen after rewind().
  if (!streamOpen_) return -1;
  if (bytes <= 0) return 0;
  char* out = static_cast<char*>(buffer);
  int total = 0;
  while (total < bytes) {
    int link = 0;
    // Little-endian (0), 2-byte words, signed (1); one call may return less than asked, hence the
    // loop.
    const long got = ov_read(&stream_, out + total, bytes - total, 0, 2, 1, &link);
    if (got < 0) return total;  // a decoder error ends this read like the end of the data
    if (got == 0) {
      if (continuation_) {
        inContinuation_ = true;
        const int more = continuation_->read(out + total, bytes - total);
        if (more > 0) total += more;
      }
      break;
    }
    total += static_cast<int>(got);
  }
  return total;
}

void CVorbis::rewind() {
  // Once in the continuation, a rewind restarts only it, so a looped sound repeats the
  // continuation, not the intro.
  if (inContinuation_) {
    continuation_->rewind();
    return;
  }
  if (!file_) return;
  if (inMemory_) {
    memoryPosition_ = 0;
  } else {
    file_->seek(0, SEEK_SET);
  }
  closeStream();
  // The stream is rebuilt from the rewound position; if that fails, read() returns -1.
  openStream();
}

void CVorbis::preload() {
  if (!file_) return;
  const int64_t size = file_->size();
  // Zero, unknown or huge sizes keep streaming from the file.
  if (size <= 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) return;
  std::vector<uint8_t> copy;
  try {
    copy.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return;  // keep streaming from the file
  }
  if (file_->seek(0, SEEK_SET) != 0) return;
  // Keeps only what was read if the file yields less than its size.
  copy.resize(file_->read(copy.data(), copy.size()));
  memory_ = std::move(copy);
  inMemory_ = true;
  memoryPosition_ = 0;
  // Reopens the stream on the in-memory copy.
  rewind();
  if (continuation_) continuation_->preload();
}

}  // namespace velkora
