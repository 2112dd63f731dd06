// Streaming converters between the engine's text encodings.
//
// An engine is fed with process() any number of times, then flush()ed once;
// output() holds everything converted so far. Input that ends inside a
// character (a lone lead byte, half an escape sequence, a high surrogate)
// stays pending until the next process() completes it or flush() turns each
// pending unit into one replacement "?". Nothing here fails or throws.
//
//   babel::sjis_cp932_to_unicode_engine engine;
//   engine.process(chunk1);
//   engine.process(chunk2);
//   engine.flush();
//   std::u16string text = engine.take_output();
//
// Engines are cheap, single-use and not shared between threads; the tables
// they read are static and immutable. Most callers want the one-shot
// functions of encoding/encoding.h instead.
//
// Choices of this implementation:
// - NUL is an ordinary character: a 0x00 byte or U+0000 unit converts to
//   itself like any other control code and never ends the text.
// - Shift_JIS user-defined characters (leads F0-F9) have no code in EUC-JP
//   or JIS; the direct engines write one "?" for such a pair, as the UTF-16
//   route does.
// - JIS input reads the shift codes the ISO 2022 way: SO (0x0E) enters
//   half-width katakana, SI (0x0F) returns to ASCII. Writers never use them.
// - A UTF-8 or EUC-JP sequence broken by a byte that cannot continue it
//   costs only its lead ("?"); the breaking byte is read again, so ASCII
//   after a damaged character survives.
// - In a JIS two-byte or katakana mode, a byte outside that set's range
//   (controls, space, 0x7F and above, katakana above 0x5F) writes "?"
//   instead of being shifted into a byte that would pair with its
//   neighbours in Shift_JIS or EUC-JP output.
#pragma once

#include <cstddef>
#include <string>

namespace velkora::babel {

// Replacement written for invalid or unmappable input: one byte 0x3F on byte
// outputs, one unit U+003F on UTF-16 outputs.
constexpr char kByteReplacement = '?';
constexpr char16_t kUnicodeReplacement = u'?';

class bbl_smart_base {
 public:
  virtual ~bbl_smart_base() = default;
};

// Shift modes of 7-bit JIS text.
enum JisMode : int {
  kJisAscii = 0,        // ESC ( B (ESC ( J is read as the same)
  kJisX0208 = 1,        // ESC $ B
  kJisKana = 2,         // ESC ( I: half-width katakana
  kJisX0212 = 3,        // ESC $ ( D
  kJisShiftedKana = 4,  // half-width katakana after SO (0x0E), until SI (0x0F)
};

template <class InString, class OutString>
class bbl_translate_engine : public bbl_smart_base {
 public:
  using in_unit = typename InString::value_type;
  using out_unit = typename OutString::value_type;

  // Each round converts into a fixed buffer of this many output units and
  // stops once kRoundLimit have been written, leaving room for the longest
  // single step (an escape sequence plus a character).
  static constexpr size_t kRoundUnits = 1024;
  static constexpr size_t kRoundLimit = 1000;

  // Appends input to the pending units and converts every complete character.
  virtual void process(const InString& input);
  // Ends the stream: JIS writers return to ASCII, then each pending unit
  // becomes one replacement.
  virtual void flush();
  // Forgets pending input, output and shift state.
  virtual void clear();

  const OutString& output() const { return output_; }
  // Makes room for this many output units in all (a hint for long texts).
  void reserve_output(size_t units) { output_.reserve(units); }
  // Hands the output over and leaves it empty (the engine may go on).
  OutString take_output() {
    OutString out;
    out.swap(output_);
    return out;
  }
  const InString& pending() const { return pending_; }

 protected:
  // Converts from the start of [p, p + n) into out (kRoundUnits long) until
  // the input is used up, only an incomplete character is left, or at least
  // kRoundLimit units are written. Returns the input units consumed and sets
  // `written`.
  virtual size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) = 0;
  // At flush, before the pending units are replaced: converts what was held
  // back only for want of look-ahead, writes what closes the output (return
  // to ASCII) and resets the shift state. Returns the pending units used.
  virtual size_t finish(const in_unit* p, size_t n, out_unit* out, size_t& written);
  // Resets the shift state (clear()).
  virtual void reset() {}

 private:
  InString pending_;
  OutString output_;
};

using bytes_to_bytes_engine = bbl_translate_engine<std::string, std::string>;
using bytes_to_unicode_engine = bbl_translate_engine<std::string, std::u16string>;
using unicode_to_bytes_engine = bbl_translate_engine<std::u16string, std::string>;

extern template class bbl_translate_engine<std::string, std::string>;
extern template class bbl_translate_engine<std::string, std::u16string>;
extern template class bbl_translate_engine<std::u16string, std::string>;

#define VELKORA_BABEL_ENGINE(name, base)                                                  \
  class name : public base {                                                               \
   protected:                                                                              \
    size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override; \
  }

// Shift_JIS (code page 932) <-> UTF-16.
VELKORA_BABEL_ENGINE(sjis_cp932_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(unicode_to_sjis_cp932_engine, unicode_to_bytes_engine);
// EUC-JP (code page 51932 layout, JIS X 0212 as 8F xx yy) <-> UTF-16.
VELKORA_BABEL_ENGINE(euc_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(unicode_to_euc_engine, unicode_to_bytes_engine);
// UTF-8 <-> UTF-16.
VELKORA_BABEL_ENGINE(utf8_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(unicode_to_utf8_engine, unicode_to_bytes_engine);
// 7-bit ASCII <-> UTF-16.
VELKORA_BABEL_ENGINE(ansi_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(unicode_to_ansi_engine, unicode_to_bytes_engine);
// UTF-16 as bytes: WORD is little-endian, cross_WORD big-endian.
VELKORA_BABEL_ENGINE(WORD_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(cross_WORD_to_unicode_engine, bytes_to_unicode_engine);
VELKORA_BABEL_ENGINE(unicode_to_WORD_engine, unicode_to_bytes_engine);
VELKORA_BABEL_ENGINE(unicode_to_cross_WORD_engine, unicode_to_bytes_engine);
// Direct Shift_JIS <-> EUC-JP.
VELKORA_BABEL_ENGINE(sjis_to_euc_engine, bytes_to_bytes_engine);
VELKORA_BABEL_ENGINE(euc_to_sjis_engine, bytes_to_bytes_engine);

#undef VELKORA_BABEL_ENGINE

// Engines that write JIS: each character goes out in the shift mode it
// needs, preceded by that mode's escape when the mode changes.
class jis_writer_engine : public bytes_to_bytes_engine {
 protected:
  size_t finish(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
  void reset() override { mode_ = kJisAscii; }
  // Writes the escape for `mode` at out[w] when it differs from the current one.
  void enter(int mode, out_unit* out, size_t& w);

  int mode_ = kJisAscii;
};

class sjis_to_jis_engine : public jis_writer_engine {
 protected:
  size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
};

class euc_to_jis_engine : public jis_writer_engine {
 protected:
  size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
};

// Engines that read JIS. The input's shift mode survives between process()
// calls; flush() resets it.
class jis_reader_engine : public bytes_to_bytes_engine {
 protected:
  size_t finish(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
  void reset() override { mode_ = kJisAscii; }

  int mode_ = kJisAscii;
};

class jis_to_sjis_engine : public jis_reader_engine {
 protected:
  size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
};

class jis_to_euc_engine : public jis_reader_engine {
 protected:
  size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
};

// JIS -> ISO-2022-JP: half-width katakana become full-width JIS X 0208 (with
// a following voiced or semi-voiced mark folded into the kana where one
// exists); the output uses only ASCII and JIS X 0208.
class jis_to_iso2022jp_engine : public jis_writer_engine {
 protected:
  size_t convert(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
  size_t finish(const in_unit* p, size_t n, out_unit* out, size_t& written) override;
  void reset() override {
    mode_ = kJisAscii;
    in_mode_ = kJisAscii;
  }

 private:
  // Converts as much as possible; with at_end, a kana at the very end is
  // written alone instead of waiting for a possible voiced mark.
  size_t run(const in_unit* p, size_t n, out_unit* out, size_t& written, bool at_end);
  void write_jis(unsigned code, out_unit* out, size_t& w);

  int in_mode_ = kJisAscii;  // mode_ (inherited) is the output mode
};

}  // namespace velkora::babel
