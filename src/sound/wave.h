// CWave: a RIFF WAVE source. Only uncompressed PCM with one or two channels
// and a consistent block alignment and byte rate is accepted; the data chunk
// is read straight from the file, so a file that ends inside its data chunk
// simply ends early.
#pragma once

#include <memory>

#include "sound/sound.h"

namespace velkora {

class CWave : public ISound {
 public:
  CWave() = default;
  ~CWave() override = default;

  bool open(std::shared_ptr<CFile> file) override;
  void preload() override {}
  int read(void* buffer, int bytes) override;
  void rewind() override;

  uint32_t sampleRate() const override { return sampleRate_; }
  uint16_t bitsPerSample() const override { return bitsPerSample_; }
  uint16_t channels() const override { return channels_; }
  uint32_t dataSize() const override { return dataSize_; }
  uint32_t continuationSize() const override { return continuation_ ? continuation_->dataSize() : 0; }

 private:
  bool parse(CFile& file);

  std::shared_ptr<CFile> file_;
  bool open_ = false;
  uint32_t sampleRate_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint16_t channels_ = 0;
  uint32_t dataSize_ = 0;
  int64_t dataOffset_ = 0;  // file position of the first data byte
  uint32_t position_ = 0;   // bytes of the data chunk read so far
  std::shared_ptr<ISound> continuation_;
  bool inContinuation_ = false;
};

}  // namespace velkora
