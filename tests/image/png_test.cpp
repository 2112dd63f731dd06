// CPng: decoding real files against an independent decoder, refusing bad
// ones, text comments, and encoding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "file/file.h"
#include "image/image_test_util.h"
#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/surface.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::ExpectedImage;

// Decodes path with both reading modes and checks them against the
// reference decoder.
void expectDecodesLikeReference(const std::string& path) {
  // SCOPED_TRACE stays in force for the whole helper, so every failure below names the file that
  // produced it.
  SCOPED_TRACE(path);
  const std::string bytes = test::readFile(path);
  ExpectedImage expected;
  // An ASSERT inside a void helper returns only from the helper, so a file the reference decoder
  // rejects stops that file's check while the caller's loop goes on to the next file.
  ASSERT_FALSE(test::referenceDecodePng(bytes, expected));
  // false is the streamed reader and true the whole-file reader, as the trace labels say; each
  // pass opens its own CFile so both start at offset 0.
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole file" : "streamed");
    CFile file;
    ASSERT_FALSE(file.open(path));
    CSurface surface;
    // load follows the same convention as CFile::open: false means success and true means failure.
    ASSERT_FALSE(CPng(whole).load(surface, file));
    ExpectedImage actual = test::pixelsOf(surface);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
    EXPECT_EQ(expected.format, actual.format);
    // The buffers are compared with == inside EXPECT_TRUE, so a mismatch reports only false and
    // does not print both pixel buffers.
    EXPECT_TRUE(expected.pixels == actual.pixels);
  }
}

TEST(PngTest, PngSuiteMatchesReferenceDecode) {
  const auto names = test::imageDataFiles("pngsuite", ".png");
  // The floor on the count makes a missing or emptied data directory fail, instead of passing with
  // nothing checked.
  ASSERT_GE(names.size(), 50u);
  for (const auto& name : names) expectDecodesLikeReference(test::imageDataPath("pngsuite/" + name));
}

TEST(PngTest, LibpngTestImagesMatchReferenceDecode) {
  const auto names = test::imageDataFiles("testpngs", ".png");
  ASSERT_GE(names.size(), 100u);
  for (const auto& name : names) expectDecodesLikeReference(test::imageDataPath("testpngs/" + name));
}

TEST(PngTest, FormatsFollowTheColourType) {
  struct Case {
    const char* file;
    int format;
  };
  // Grey images map to A8 at any depth, even with a tRNS colour key. Truecolour maps to X8R8G8B8,
  // even with tRNS (rgb-16-tRNS). Palette maps to X8R8G8B8 unless it has tRNS, and then to
  // A8R8G8B8. Grey+alpha, RGBA and the interlaced RGBA file all give A8R8G8B8.
  const Case cases[] = {
      {"pngsuite/basn0g01.png", ISurface::PIXEL_A8},       {"pngsuite/basn0g16.png", ISurface::PIXEL_A8},
      {"testpngs/gray-8-tRNS.png", ISurface::PIXEL_A8},    {"pngsuite/basn2c08.png", ISurface::PIXEL_X8R8G8B8},
      {"testpngs/rgb-16-tRNS.png", ISurface::PIXEL_X8R8G8B8}, {"pngsuite/basn3p08.png", ISurface::PIXEL_X8R8G8B8},
      {"testpngs/palette-8-tRNS.png", ISurface::PIXEL_A8R8G8B8}, {"pngsuite/basn4a08.png", ISurface::PIXEL_A8R8G8B8},
      {"pngsuite/basn6a16.png", ISurface::PIXEL_A8R8G8B8}, {"pngsuite/ibasn6a08.png", ISurface::PIXEL_A8R8G8B8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CFile file;
    ASSERT_FALSE(file.open(test::imageDataPath(c.file)));
    CSurface surface;
    ASSERT_FALSE(CPng().load(surface, file));
    // pixelBits returns the format constant that the table lists, not a bit count.
    EXPECT_EQ(c.format, surface.pixelBits());
  }
}

TEST(PngTest, OneBitGreyBecomesBlackAndWhite) {
  CFile file;
  ASSERT_FALSE(file.open(test::imageDataPath("pngsuite/basn0g01.png")));
  CSurface surface;
  ASSERT_FALSE(CPng().load(surface, file));
  bool sawBlack = false, sawWhite = false;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      const int64_t v = surface.pixel(x, y);
      // The ASSERT stops at the first pixel that is neither 0 nor 255, so one bad row does not
      // flood the output.
      ASSERT_TRUE(v == 0 || v == 255) << v;
      sawBlack |= v == 0;
      sawWhite |= v == 255;
    }
  }
  // Both values must appear, so a decode that is all black or all white fails even though each of
  // its pixels passes the check above.
  EXPECT_TRUE(sawBlack && sawWhite);
}

TEST(PngTest, PaletteAlphaOnlyWithTrns) {
  CSurface plain, keyed;
  CFile a, b;
  ASSERT_FALSE(a.open(test::imageDataPath("testpngs/palette-8.png")));
  ASSERT_FALSE(b.open(test::imageDataPath("testpngs/palette-8-tRNS.png")));
  ASSERT_FALSE(CPng().load(plain, a));
  ASSERT_FALSE(CPng().load(keyed, b));
  // The alpha of an A8R8G8B8 pixel is its top byte, which is why the loops below shift right by 24
  // and compare with 0xFF.
  bool allOpaque = true;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) allOpaque &= (plain.pixel(x, y) >> 24) == 0xFF;
  EXPECT_TRUE(allOpaque);
  bool someTransparent = false;
  for (int y = 0; y < keyed.height(); ++y)
    for (int x = 0; x < keyed.width(); ++x) someTransparent |= (keyed.pixel(x, y) >> 24) != 0xFF;
  EXPECT_TRUE(someTransparent);
}

// Most of these files only have to get through load and readComments without crashing; the result
// is checked for just three of them.
TEST(PngTest, CrashersAreRefusedOrDecoded) {
  const auto names = test::imageDataFiles("png-crashers", ".png");
  ASSERT_GE(names.size(), 20u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    for (bool whole : {false, true}) {
      CFile file;
      ASSERT_FALSE(file.open(test::imageDataPath("png-crashers/" + name)));
      CSurface surface;
      // For every name except the three below, either result is accepted.
      const bool failed = CPng(whole).load(surface, file);
      // Damaged image data can never decode; oversized ancillary chunks may
      // be skipped by libpng, and the image then decodes.
      if (name == "badadler.png" || name == "badcrc.png" || name == "huge_IDAT.png") {
        EXPECT_TRUE(failed);
      }
      CFile again;
      ASSERT_FALSE(again.open(test::imageDataPath("png-crashers/" + name)));
      CPng::Comments comments;
      // The result is ignored on purpose here: readComments has to return on damaged input, but
      // success is not required.
      CPng::readComments(again, comments);
    }
  }
}

TEST(PngTest, SignatureAndHeaderAreCheckedFirst) {
  const std::string good = test::readFile(test::imageDataPath("pngsuite/basn2c08.png"));
  struct Case {
    const char* what;
    size_t offset;
    char value;
  };
  // Offset 1 is the 'P' of the 8-byte signature. Offset 12 is the first type byte of the first
  // chunk (8 signature bytes + 4 length bytes), so IHDR becomes JHDR.
  const Case cases[] = {{"signature", 1, 'p'}, {"first chunk not IHDR", 12, 'J'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    // Only one byte changes, so anything else in the file that would be refused cannot be the
    // cause of the failure.
    bad[c.offset] = c.value;
    CMemoryImageFile file(bad.data(), bad.size(), "x.png");
    CSurface surface;
    EXPECT_TRUE(CPng().load(surface, file));
    // Refused before anything was created.
    EXPECT_EQ(0, surface.width());
  }
  // 15 bytes hold the 8-byte signature, the 4-byte length and only 3 bytes of the IHDR type, so
  // the header cannot even be identified.
  CMemoryImageFile shortFile(good.data(), 15, "x.png");
  CSurface surface;
  EXPECT_TRUE(CPng().load(surface, shortFile));
}

TEST(PngTest, DecodesFromTheCurrentPosition) {
  const std::string png = test::readFile(test::imageDataPath("pngsuite/basn0g08.png"));
  // "leading bytes" is 13 characters long, so the PNG starts at offset 13, which is where the seek
  // below puts the file.
  const std::string padded = "leading bytes" + png;
  CMemoryImageFile file(padded.data(), padded.size(), "x.png");
  ASSERT_EQ(0, file.seek(13, SEEK_SET));
  CSurface surface;
  EXPECT_FALSE(CPng().load(surface, file));
  // A width of 32 shows that decoding started at the seek position and not at offset 0.
  EXPECT_EQ(32, surface.width());
}

// --- comments --------------------------------------------------------------

std::string chunk(const std::string& type, const std::string& body) {
  // Builds a raw chunk: a 4-byte big-endian length, the type, the body, and four zero bytes in the
  // CRC slot. For example, type tEXt with body "abc" gives 00 00 00 03, "tEXt", "abc", then four
  // zeros: 15 bytes.
  std::string out;
  const uint32_t n = static_cast<uint32_t>(body.size());
  // Most significant byte first, as PNG lengths are big-endian.
  out += static_cast<char>(n >> 24);
  out += static_cast<char>(n >> 16);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n);
  out += type + body + std::string(4, '\0');  // the walk does not check CRCs
  return out;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

TEST(PngTest, CommentsAreRawTextChunks) {
  // This layout checks five rules. A repeated key ends with the later value ("second"). zTXt is
  // not read. Keys and values come back as raw bytes with no conversion. A tEXt with no NUL
  // becomes a key with an empty value. A tEXt after IEND is not read.
  const std::string file = kSignature + chunk("IHDR", std::string(13, '\0')) +
                           chunk("tEXt", std::string("Title\0first", 11)) + chunk("zTXt", "ignored") +
                           chunk("tEXt", std::string("\x83L\x81[\0\x92l", 7)) +
                           chunk("tEXt", std::string("Title\0second", 12)) + chunk("tEXt", "NoValue") +
                           chunk("IEND", "") + chunk("tEXt", std::string("After\0end", 9));
  CMemoryImageFile in(file.data(), file.size(), "c.png");
  CPng::Comments comments;
  // Like load, readComments returns false on success.
  ASSERT_FALSE(CPng::readComments(in, comments));
  const CPng::Comments expected = {
      {"Title", "second"}, {std::string("\x83L\x81[", 4), "\x92l"}, {"NoValue", ""}};
  EXPECT_EQ(expected, comments);
}

TEST(PngTest, CommentsFailures) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"not a PNG", "GIF89a and more bytes"},
      {"no IEND", kSignature + chunk("IHDR", std::string(13, '\0'))},
      {"text cut short", kSignature + chunk("tEXt", "abc").substr(0, 10)},
      {"length beyond the file", kSignature + std::string("\x7f\xff\xff\xfftEXtab", 10)},
      {"huge skip", kSignature + std::string("\xff\xff\xff\xf0zzzzab", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryImageFile in(c.bytes.data(), c.bytes.size(), "c.png");
    CPng::Comments comments;
    EXPECT_TRUE(CPng::readComments(in, comments));
  }
}

TEST(PngTest, LoadPngCommentsResults) {
  test::TempDir dir;
  // CurrentDirScope makes the bare names below resolve inside the temporary directory.
  test::CurrentDirScope scope(dir.path());
  test::writeFile(dir.file("none.png"), test::readFile(test::imageDataPath("pngsuite/basn0g08.png")));
  test::writeFile(dir.file("bad.png"), "not a png");
  CFileFactory factory;
  // The stale entry shows that loadPngComments empties the output even when the file has no text
  // chunks.
  CPng::Comments comments = {{"stale", "x"}};
  EXPECT_EQ(PngCommentsResult::Ok, loadPngComments(factory, "none.png", comments));
  EXPECT_TRUE(comments.empty());
  // The three results tell apart a file that is missing from a file that exists but is not a
  // readable PNG.
  EXPECT_EQ(PngCommentsResult::FileNotFound, loadPngComments(factory, "missing.png", comments));
  EXPECT_EQ(PngCommentsResult::ReadFailed, loadPngComments(factory, "bad.png", comments));
}

// --- encoding ----------------------------------------------------------------

TEST(PngTest, EncodeRoundTripsEveryFormat) {
  // All three surface formats must survive encode and then load, keeping their format and their
  // pixels.
  for (int format : {ISurface::PIXEL_A8, ISurface::PIXEL_X8R8G8B8, ISurface::PIXEL_A8R8G8B8}) {
    SCOPED_TRACE(format);
    CSurface source;
    ASSERT_FALSE(source.create(13, 7, format));
    const auto bytes = test::patternBytes(13, 7, source.bytesPerPixel(), 99);
    for (int y = 0; y < 7; ++y)
      std::memcpy(source.scanline(y), bytes.data() + static_cast<size_t>(y) * source.pitch(), source.pitch());
    std::vector<uint8_t> png;
    const CPng::Comments comments = {{"Software", "velkora"}, {"key", "value with spaces"}};
    ASSERT_FALSE(CPng::encode(source, comments, png));

    CMemoryImageFile in(png.data(), png.size(), "e.png");
    CSurface decoded;
    ASSERT_FALSE(CPng().load(decoded, in));
    EXPECT_EQ(format, decoded.pixelBits());
    ExpectedImage want = test::pixelsOf(source);
    if (format == ISurface::PIXEL_X8R8G8B8)
      for (size_t i = 3; i < want.pixels.size(); i += 4) want.pixels[i] = 0xFF;  // the unused byte is not stored
    EXPECT_TRUE(want.pixels == test::pixelsOf(decoded).pixels);

    CMemoryImageFile again(png.data(), png.size(), "e.png");
    CPng::Comments read;
    // The text chunks written by encode must read back unchanged through the same walk that reads
    // ordinary files.
    ASSERT_FALSE(CPng::readComments(again, read));
    EXPECT_EQ(comments, read);

    // The independent decoder agrees, so the file is a plain PNG.
    ExpectedImage reference;
    ASSERT_FALSE(test::referenceDecodePng(std::string(png.begin(), png.end()), reference));
    EXPECT_TRUE(want.pixels == reference.pixels);
  }
}

TEST(PngTest, EncodeUsesFilterNoneOnly) {
  CSurface source;
  ASSERT_FALSE(source.create(64, 16, ISurface::PIXEL_A8R8G8B8));
  const auto bytes = test::patternBytes(64, 16, 4, 5);
  for (int y = 0; y < 16; ++y) std::memcpy(source.scanline(y), bytes.data() + static_cast<size_t>(y) * 256, 256);
  std::vector<uint8_t> png;
  // This overload writes no comments.
  ASSERT_FALSE(CPng::encode(source, png));
  // Inflate the image data and look at each row's filter byte.
  std::string file(png.begin(), png.end());
  ExpectedImage ignored;
  // Decoding with the reference decoder first shows the file is valid before it is walked by hand.
  ASSERT_FALSE(test::referenceDecodePng(file, ignored));
  // Skip the 8-byte signature.
  size_t pos = 8;
  std::string idat;
  // Each chunk costs 12 bytes besides its body (length, type, CRC), so the loop stops when not
  // even an empty chunk fits in what is left.
  while (pos + 12 <= file.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + pos);
    const uint32_t length = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    // The IDAT bodies are joined, because together they form one zlib stream.
    if (file.compare(pos + 4, 4, "IDAT") == 0) idat += file.substr(pos + 8, length);
    pos += 12 + length;
  }
  // There are 16 rows, each made of 1 filter byte plus 64 × 4 = 256 pixel bytes, which gives 257
  // bytes per row and 4112 in total.
  std::vector<uint8_t> raw(16 * (1 + 256));
  uLongf rawLength = raw.size();
  ASSERT_EQ(Z_OK, uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(idat.data()), idat.size()));
  // Row y's filter byte is at y × 257, and 0 is filter type None.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(0, raw[static_cast<size_t>(y) * 257]);
}

TEST(PngTest, EncodeFailures) {
  std::vector<uint8_t> out = {1, 2, 3};
  CSurface empty;
  // An empty surface fails.
  EXPECT_TRUE(CPng::encode(empty, out));
  // out had 3 bytes before the call, so this shows that a failed encode clears its output.
  EXPECT_TRUE(out.empty());
  CSurface surface;
  ASSERT_FALSE(surface.create(2, 2, ISurface::PIXEL_A8R8G8B8));
  // An empty key and an 80-character key are refused, while 79 characters is accepted; this is the
  // PNG keyword length limit of 1 to 79 characters.
  EXPECT_TRUE(CPng::encode(surface, {{"", "empty key"}}, out));
  EXPECT_TRUE(CPng::encode(surface, {{std::string(80, 'k'), "key too long"}}, out));
  EXPECT_FALSE(CPng::encode(surface, {{std::string(79, 'k'), "longest key"}}, out));
}

}  // namespace
}  // namespace velkora
