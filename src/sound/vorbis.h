// CVorbis: an Ogg Vorbis source decoded with libvorbisfile. Output is always
// 16-bit signed little-endian interleaved PCM. The stream reads through the
// file object, or, after preload(), through a private in-memory copy of the
// whole encoded file.
#pragma once

// Leaves out vorbisfile.h's static stdio callback tables (unused here).
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include <memory>
#include <vector>

#include "sound/sound.h"

namespace velkora {

class CVorbis : public ISound {
 public:
  CVorbis();
  ~CVorbis() override;
  CVorbis(const CVorbis&) = delete;
  CVorbis& operator=(const CVorbis&) = delete;

  bool open(std::shared_ptr<CFile> file) override;
  void preload() override;
  int read(void* buffer, int bytes) override;
  void rewind() override;

  uint32_t sampleRate() const override { return sampleRate_; }
  uint16_t bitsPerSample() const override { return 16; }
  uint16_t channels() const override { return channels_; }
  uint32_t dataSize() const override { return dataSize_; }
  uint32_t continuationSize() const override { return continuation_ ? continuation_->dataSize() : 0; }

 private:
  // Stream callbacks: datasource is this object.
  static size_t readCallback(void* out, size_t size, size_t count, void* source);
  static int seekCallback(void* source, ogg_int64_t offset, int origin);
  static int closeCallback(void* source);
  static long tellCallback(void* source);

  // Opens the Vorbis stream at the current read position. True on failure.
  bool openStream();
  void closeStream();

  std::shared_ptr<CFile> file_;
  std::vector<uint8_t> memory_;  // the whole encoded file after preload()
  bool inMemory_ = false;
  size_t memoryPosition_ = 0;
  OggVorbis_File stream_;
  bool streamOpen_ = false;
  uint32_t sampleRate_ = 0;
  uint16_t channels_ = 0;
  uint32_t dataSize_ = 0;
  std::shared_ptr<ISound> continuation_;
  bool inContinuation_ = false;
};

}  // namespace velkora
