// ISound: a decoded PCM source (Ogg Vorbis, RIFF WAVE, or generated silence).
//
// A source is opened on a game file and then read as interleaved
// little-endian PCM in the format that sampleRate/bitsPerSample/channels
// describe. Sources are not thread-safe; a player owns one and reads it from
// the engine thread.
//
// Intro and loop: a file whose base name ends in "_a" (bgm01_a.ogg) picks up
// the file with "_b" in its place (bgm01_b.ogg) as its continuation when that
// file exists and decodes. read() runs from the intro into the continuation
// without a gap; once it has moved there, rewind() restarts the continuation,
// so a looping sound loops only the continuation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velkora {

class CFile;

class ISound {
 public:
  virtual ~ISound() = default;

  // Takes shared ownership of an open file and checks its contents. Returns
  // true on FAILURE (the file is not in this source's format).
  virtual bool open(std::shared_ptr<CFile> file) = 0;
  // Reads the whole encoded file into memory and decodes from there.
  virtual void preload() = 0;
  // Fills up to bytes of buffer with PCM. Returns the bytes written, 0 at the
  // end, -1 when the source is not open.
  virtual int read(void* buffer, int bytes) = 0;
  // Back to the first sample (of the continuation once reading is there).
  virtual void rewind() = 0;

  virtual uint32_t sampleRate() const = 0;       // Hz
  virtual uint16_t bitsPerSample() const = 0;
  virtual uint16_t channels() const = 0;
  virtual uint32_t dataSize() const = 0;          // PCM bytes of this file
  virtual uint32_t continuationSize() const = 0;  // PCM bytes of the continuation, 0 if none
};

// The extension of a file name: the text after the last dot of the last path
// component ("\" or "/" separate components). Empty when there is none.
std::string soundFileExtension(const std::string& name);

// The name of the continuation of an intro file ("x\bgm_a.ogg" ->
// "x\bgm_b.ogg"), or "" when the base name does not end in "_a".
std::string soundContinuationName(const std::string& name);

// Opens the continuation of a source that has just opened file: a new
// unopened file of the same kind, opened on soundContinuationName(), then a
// new source made by make() and opened on it. Null when there is none.
std::shared_ptr<ISound> openSoundContinuation(const CFile& file,
                                              const std::function<std::shared_ptr<ISound>()>& make);

}  // namespace velkora
