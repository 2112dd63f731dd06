// CPng: PNG decoding into surfaces, PNG text comments, and PNG encoding.
//
// Decoding (load) produces, by the file's colour type:
//   greyscale, any depth (1/2/4 expanded to 8, 16 stripped) -> PIXEL_A8
//   RGB, palette without tRNS (alpha byte 0xFF)            -> PIXEL_X8R8G8B8
//   palette with tRNS, grey+alpha (grey copied to R, G, B),
//   RGBA                                                   -> PIXEL_A8R8G8B8
// 16-bit channels keep their high byte; no gamma or colour-space
// conversion is applied; a tRNS chunk matters for palette images only.
// Interlaced files decode like the others. A file whose first 16 bytes are
// not the signature followed by an IHDR chunk header is refused before
// libpng sees it; so is anything libpng reports as an error, including a
// missing end (truncated files).
//
// Comments: readComments walks the chunks without decoding and collects the
// tEXt chunks as raw bytes (key up to the first zero byte, value after it;
// a later chunk with the same key wins).
//
// Encoding writes 8 bits per channel, colour type from the pixel format
// (grey, RGB or RGBA), filter "none", into memory; screenshots and the
// glyph-cache dumps use it.
//
// Thread safety: no mutable state; one instance may decode on several
// threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace velkora {

class CFileFactory;

class CPng : public IImageLoader {
 public:
  using Comments = std::map<std::string, std::string>;

  // With readWholeFile the file is read into memory before decoding;
  // otherwise libpng pulls the bytes from the file object as it goes (the
  // engine's loader streams).
  explicit CPng(bool readWholeFile = false) : readWholeFile_(readWholeFile) {}
  ~CPng() override = default;

  // "png", "PNG".
  void extensions(std::vector<std::string>& out) const override;
  bool load(ISurface& surface, CFile& file) override;

  // The tEXt comments of a PNG file, read from its current position (the
  // signature). Returns true on failure: not a PNG, or a chunk cut short
  // before IEND.
  static bool readComments(CFile& file, Comments& out);
  // Encodes the surface's pixels as a PNG file in out (replacing its
  // content), with comments as tEXt chunks (keys must be 1 to 79 bytes).
  // Returns true on failure (empty surface, unaddressable pixels, invalid
  // key).
  static bool encode(ISurface& surface, const Comments& comments, std::vector<uint8_t>& out);
  static bool encode(ISurface& surface, std::vector<uint8_t>& out);

  // Bytes reserved for the encoder's output before it starts.
  static constexpr size_t kEncodeInitialCapacity = 102400;

 private:
  bool readWholeFile_;
};

// What loadPngComments found.
enum class PngCommentsResult {
  Ok,
  FileNotFound,
  ReadFailed,
};

// The script function loadPngComments: opens name through the factory and
// reads its text comments into out (emptied first).
PngCommentsResult loadPngComments(CFileFactory& factory, const std::string& name, CPng::Comments& out);

// The messages the script function reports (UTF-8).
extern const char* const kLoadPngCommentsBadArgument;  // the argument is not a string
extern const char* const kLoadPngCommentsNotFound;     // PngCommentsResult::FileNotFound
extern const char* const kLoadPngCommentsReadFailed;   // PngCommentsResult::ReadFailed

}  // namespace velkora
