// The direct Shift_JIS <-> UTF-8 conversions against the engines through
// UTF-16, on every code: every byte and byte pair of Shift_JIS, every code
// point of UTF-8 (and the broken, overlong and cut-off forms), and random
// mixtures that cross the vector loop's sixteen-byte steps.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encoding/encoding.h"
#include "hex_text.h"

namespace velkora {
namespace {

using test::toHex;

std::string viaUtf16FromSjis(const std::string& sjis) { return utf16ToUtf8(sjisToUtf16(sjis)); }
std::string viaUtf16FromUtf8(const std::string& utf8) { return utf16ToSjis(utf8ToUtf16(utf8)); }

void expectSameSjis(const std::string& sjis) {
  const std::string want = viaUtf16FromSjis(sjis);
  const std::string got = sjisToUtf8(sjis);
  if (got != want) {
    ASSERT_EQ(toHex(want), toHex(got)) << "input " << toHex(sjis);
  }
  ASSERT_EQ(want, translate(sjis, kEncodingShiftJis, kEncodingUtf8));
}

void expectSameUtf8(const std::string& utf8) {
  const std::string want = viaUtf16FromUtf8(utf8);
  const std::string got = utf8ToSjis(utf8);
  if (got != want) {
    ASSERT_EQ(toHex(want), toHex(got)) << "input " << toHex(utf8);
  }
  ASSERT_EQ(want, translate(utf8, kEncodingUtf8, kEncodingShiftJis));
}

TEST(SjisUtf8Test, EveryShiftJisByteAndPair) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    expectSameSjis(one);
    expectSameSjis(one + "A");
    for (int t = 0; t < 256; ++t) {
      const std::string pair{static_cast<char>(b), static_cast<char>(t)};
      expectSameSjis(pair);
    }
  }
  // All pairs in one text, each after a 7-bit byte so that a byte left over
  // by an invalid trail cannot join the next pair.
  std::string all;
  for (int b = 0x80; b < 256; ++b)
    for (int t = 0; t < 256; ++t) all += std::string{'x', static_cast<char>(b), static_cast<char>(t)};
  expectSameSjis(all);
}

std::string utf8Of(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(SjisUtf8Test, EveryUnicodeCodePoint) {
  // Surrogate values included: the UTF-8 decoder keeps them as units.
  std::string all;
  for (uint32_t c = 1; c <= 0x10FFFF; ++c) all += utf8Of(c);
  expectSameUtf8(all);
  // Round trip of every Shift_JIS double-byte code that has a character.
  std::string sjis;
  for (int b = 0x81; b <= 0xFC; ++b)
    for (int t = 0x40; t <= 0xFC; ++t) sjis += std::string{static_cast<char>(b), static_cast<char>(t)};
  const std::string utf8 = sjisToUtf8(sjis);
  EXPECT_EQ(viaUtf16FromUtf8(utf8), utf8ToSjis(utf8));
}

TEST(SjisUtf8Test, BrokenOverlongAndCutOffUtf8) {
  const char* const cases[] = {
      "\xC0\x80",                  // overlong NUL
      "\xC1\xBF",                  // overlong 0x7F
      "\xE0\x80\xAF",              // overlong "/"
      "\xE0\x80\x80",              // overlong NUL in three bytes
      "\xF8\x88\x80\x80\x80",      // five bytes
      "\xFC\x84\x80\x80\x80\x80",  // six bytes, above 0x10FFFF
      "\xF4\x90\x80\x80",          // above 0x10FFFF
      "\xE3\x81",                  // cut off
      "\xF0\x9F\x98",              // cut off
      "\xE3\x41\x81\x82",          // broken, then A and a cut-off continuation
      "\x80\xBF\xFE\xFF",          // stray continuations, FE, FF
      "\xEE\x80\x80",              // U+E000: dropped
      "\xC2\xA5\xE2\x80\xBE",      // no code: "?"
      "\xE3\x80\x9C\xEF\xBD\x9E",  // both to 0x8160
  };
  for (const char* c : cases) {
    expectSameUtf8(c);
    expectSameUtf8(std::string("abc") + c + "def");
  }
}

// Texts longer than one conversion round (8 KiB), with 7-bit runs and
// Japanese text crossing the rounds' ends.
TEST(SjisUtf8Test, LongTexts) {
  const std::string japanese = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\xb1\xb2";
  for (size_t ascii : {1u, 15u, 16u, 17u, 4095u, 8191u, 8192u, 50000u}) {
    std::string text;
    while (text.size() < 100000) text += std::string(ascii, 'a') + japanese;
    expectSameSjis(text);
    expectSameUtf8(sjisToUtf8(text));
  }
}

TEST(SjisUtf8Test, RandomMixturesAcrossVectorSteps) {
  std::mt19937 rng(20240613);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 80);
    while (static_cast<int>(text.size()) < length) {
      const uint32_t kind = rng() % 4;
      if (kind < 2) {
        // Runs of 7-bit text of every length around sixteen.
        text.append(rng() % 40, static_cast<char>('a' + rng() % 26));
      } else {
        text += static_cast<char>(rng() % 256);
      }
    }
    expectSameSjis(text);
    expectSameUtf8(text);
    expectSameUtf8(sjisToUtf8(text));
  }
}

}  // namespace
}  // namespace velkora
