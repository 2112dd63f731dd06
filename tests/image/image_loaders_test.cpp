// CImageLoaders: extension pass, content fallback, and files cut short.
#include <gtest/gtest.h>

#include <memory>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/image_test_util.h"
#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "image/png.h"
#include "image/psd_loader.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Passes loads on to a real loader and records which loader ran.
class RecordingLoader : public IImageLoader {
 public:
  // The log is held by reference, so the vector passed in must outlive this loader and every
  // collection it is added to.
  RecordingLoader(std::shared_ptr<IImageLoader> inner, std::string tag, std::vector<std::string>& log)
      : inner_(std::move(inner)), tag_(std::move(tag)), log_(log) {}
  // Forwarding the inner loader's list lets the collection match file extensions for this wrapper
  // exactly as it would for the bare loader.
  void extensions(std::vector<std::string>& out) const override { inner_->extensions(out); }
  // The tag is appended before delegating, so each attempt is logged whether the inner loader
  // accepts or refuses the file. The inner result is returned unchanged, so false still means
  // success.
  bool load(ISurface& surface, CFile& file) override {
    log_.push_back(tag_);
    return inner_->load(surface, file);
  }

 private:
  std::shared_ptr<IImageLoader> inner_;
  std::string tag_;
  std::vector<std::string>& log_;
};

class ImageLoadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // add returns false on success, so each ASSERT_FALSE checks the loader was taken. The order of
    // these calls fixes the fallback order: png, then jpg, then psd.
    loaders_ = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    ASSERT_FALSE(loaders_->add(std::make_shared<RecordingLoader>(std::make_shared<CPng>(), "png", log_)));
    ASSERT_FALSE(loaders_->add(std::make_shared<RecordingLoader>(std::make_shared<CJpg>(), "jpg", log_)));
    ASSERT_FALSE(loaders_->add(std::make_shared<RecordingLoader>(std::make_shared<CPsdLoader>(), "psd", log_)));
    png_ = test::readFile(test::imageDataPath("pngsuite/basn2c08.png"));
    jpeg_ = test::readFile(test::imageDataPath("jpeg/testorig.jpg"));
    psd_ = test::readFile(test::imageDataPath("psd/rgb_raw.psd"));
  }

  // Returns the tags of the loaders tried, in call order. expectFailure is compared with load's
  // result, which is true on failure; for example, junk data passes true.
  std::vector<std::string> loadLog(const std::string& name, const std::string& bytes, bool expectFailure = false) {
    log_.clear();
    CMemoryImageFile file(bytes.data(), bytes.size(), name);
    CSurface surface;
    EXPECT_EQ(expectFailure, loaders_->load(surface, file)) << name;
    return log_;
  }

  // Declared before loaders_, so it is destroyed after the loaders that hold references to it.
  std::vector<std::string> log_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::string png_, jpeg_, psd_;
};

using Log = std::vector<std::string>;

TEST_F(ImageLoadersTest, ExtensionPassThenContentFallback) {
  struct Case {
    const char* name;
    const std::string* bytes;
    Log expected;
  };
  // Trace of "photo.png" with JPEG data: the extension pass tries png, which refuses. The fallback
  // then tries png again, and jpg accepts, so psd never runs. For "x.bmp", no loader claims bmp;
  // the fallback tries png first, and png accepts the PNG data.
  const Case cases[] = {
      {"a.png", &png_, {"png"}},
      {"A.PNG", &png_, {"png"}},
      {"a.jpeg", &jpeg_, {"jpg"}},
      {"a.psd", &psd_, {"psd"}},
      // JPEG data under a PNG name: the PNG loader refuses the signature in
      // the extension pass, then the fallback tries every loader in order.
      {"photo.png", &jpeg_, {"png", "png", "jpg"}},
      {"PHOTO.PNG", &jpeg_, {"png", "png", "jpg"}},
      // Mixed case matches no extension list: fallback only.
      {"Image.Png", &jpeg_, {"png", "jpg"}},
      {"noext", &psd_, {"png", "jpg", "psd"}},
      {"dir.png\\file", &jpeg_, {"png", "jpg"}},
      {"dir.png/file", &jpeg_, {"png", "jpg"}},
      {"x.bmp", &png_, {"png"}},
  };
  // Comparing whole vectors checks both which loaders ran and how many times each ran.
  for (const auto& c : cases) EXPECT_EQ(c.expected, loadLog(c.name, *c.bytes)) << c.name;
}

TEST_F(ImageLoadersTest, NothingAcceptsTheFile) {
  // Every loader refuses, so the log shows the one extension-pass attempt followed by the full
  // fallback chain, and load returns true.
  EXPECT_EQ((Log{"png", "png", "jpg", "psd"}), loadLog("junk.png", "junk bytes", true));
}

// Besides the call order, this checks that the fallback's result lands on the surface: JPEG
// dimensions and the opaque colour format, despite the .png name.
TEST_F(ImageLoadersTest, ContentFallbackLoadsWhatTheNameHides) {
  CMemoryImageFile file(jpeg_.data(), jpeg_.size(), "photo.png");
  CSurface surface;
  ASSERT_FALSE(loaders_->load(surface, file));
  EXPECT_EQ(227, surface.width());
  EXPECT_EQ(ISurface::PIXEL_X8R8G8B8, surface.pixelBits());
}

// The path is opened through the file factory relative to the current directory, and a backslash
// separator reaches bg/sky.png on disk. A missing file fails before any loader is asked, so the
// log stays empty.
TEST_F(ImageLoadersTest, LoadByNameThroughTheFileFactory) {
  test::TempDir dir;
  test::CurrentDirScope scope(dir.path());
  test::writeFile(dir.file("bg/sky.png"), jpeg_);
  CSurface surface;
  EXPECT_FALSE(loaders_->load(surface, "bg\\sky.png"));
  EXPECT_EQ(149, surface.height());
  log_.clear();
  EXPECT_TRUE(loaders_->load(surface, "bg\\missing.png"));
  EXPECT_TRUE(log_.empty());
}

// add returns false for a new loader and true for a repeat of the same pointer or for null.
// Refused adds leave the list untouched, so exactly two loaders remain, in insertion order. The
// collection's own extensions call adds nothing to the vector.
TEST(ImageLoadersAddTest, AddKeepsOrderAndRefusesDuplicates) {
  CImageLoaders loaders(std::make_shared<CFileFactory>());
  auto png = std::make_shared<CPng>();
  auto jpg = std::make_shared<CJpg>();
  EXPECT_FALSE(loaders.add(png));
  EXPECT_FALSE(loaders.add(jpg));
  EXPECT_TRUE(loaders.add(png));
  EXPECT_TRUE(loaders.add(nullptr));
  ASSERT_EQ(2u, loaders.loaders().size());
  EXPECT_EQ(png, loaders.loaders()[0]);
  std::vector<std::string> claimed;
  loaders.extensions(claimed);
  EXPECT_TRUE(claimed.empty());
}

// The engine chain must hold exactly these three loaders in this order, since the fallback tries
// them front to back.
TEST(ImageLoadersAddTest, EngineChainIsPngJpegPsd) {
  auto loaders = createEngineImageLoaders(std::make_shared<CFileFactory>());
  ASSERT_EQ(3u, loaders->loaders().size());
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<CPng>(loaders->loaders()[0]));
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<CJpg>(loaders->loaders()[1]));
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<CPsdLoader>(loaders->loaders()[2]));
  // Matte removal is on: the 4-channel example comes back un-matted.
  const std::string psd = test::readFile(test::imageDataPath("psd/matte.psd"));
  CMemoryImageFile file(psd.data(), psd.size(), "matte.psd");
  CSurface surface;
  ASSERT_FALSE(loaders->load(surface, file));
  EXPECT_EQ(0x80FF0100, surface.pixel(0, 0));
}

// The extension is the text after the last dot, taken only when that dot comes after the last
// slash or backslash. Case is kept. A trailing dot gives an empty extension, and a leading dot
// counts as a separator: ".hidden" gives "hidden".
TEST(ImageLoadersAddTest, ExtensionOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "png"}, {"a.b.JPG", "JPG"}, {"noext", ""}, {"dir.x\\file", ""},
      {"dir.x/file", ""}, {"dir\\a.psd", "psd"}, {"trailing.", ""}, {".hidden", "hidden"},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(extension, CImageLoaders::extensionOf(name)) << name;
}

// Each file must load whole first, so a failure at a cut can only come from the truncation.
TEST(ImageLoadersTruncationTest, FilesCutShortFailCleanly) {
  CImageLoaders loaders(std::make_shared<CFileFactory>());
  loaders.add(std::make_shared<CPng>());
  loaders.add(std::make_shared<CJpg>());
  loaders.add(std::make_shared<CPsdLoader>());
  const char* files[] = {
      "pngsuite/basn2c08.png", "pngsuite/basn3p04.png", "pngsuite/ibasn6a16.png", "pngsuite/basn0g01.png",
      "testpngs/palette-8-tRNS.png", "jpeg/testorig.jpg",    "jpeg/testimgint.jpg",   "jpeg/testimgari.jpg",
      "psd/rgb_packbits.psd",        "psd/rgba_raw.psd",     "psd/layers.psd",
  };
  for (const char* name : files) {
    const std::string whole = test::readFile(test::imageDataPath(name));
    // An empty read would make every cut zero bytes long and the whole-file check pointless.
    ASSERT_FALSE(whole.empty()) << name;
    {
      CMemoryImageFile file(whole.data(), whole.size(), name);
      CSurface surface;
      ASSERT_FALSE(loaders.load(surface, file)) << name << " must load whole";
    }
    // The cut lengths are 0 to 15/16 of the size, rounded down. For 1000 bytes that is 0, 62, 125
    // and so on up to 937. Every cut must fail, including the zero-length one.
    for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
      const size_t length = whole.size() * sixteenth / 16;
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(length));
      CMemoryImageFile file(whole.data(), length, name);
      CSurface surface;
      EXPECT_TRUE(loaders.load(surface, file));
    }
  }
}

// Where the layer records and their pixels end in a PSD file.
size_t layerInfoEnd(const std::string& bytes) {
  // Reads a big-endian 32-bit value. Each char is cast through uint8_t first, so bytes above 0x7F
  // do not sign-extend into the high bits.
  const auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
  };
  // Skips the 26-byte header, then each length-prefixed block: 4 bytes of length plus its body.
  size_t pos = 26;
  pos += 4 + be32(pos);  // colour-mode data
  pos += 4 + be32(pos);  // image resources
  pos += 4;              // layer and mask section length
  // Adds the layer info's own length word and body. For example, if that length reads 100 at
  // offset P, the result is P + 104.
  return pos + 4 + be32(pos);
}

TEST(ImageLoadersTruncationTest, PsdLayersCutShortFailCleanly) {
  const std::string whole = test::readFile(test::imageDataPath("psd/layers.psd"));
  // The layer info may end with one byte of padding that nobody reads.
  const size_t needed = layerInfoEnd(whole) - 1;
  CMemoryRenderer renderer(8, 8);
  for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
    const size_t length = whole.size() * sixteenth / 16;
    CMemoryImageFile file(whole.data(), length, "layers.psd");
    std::vector<CPsdLayer> layers;
    // loadLayers returns true on failure, so the expectation is exactly "failed if and only if cut
    // before needed".
    EXPECT_EQ(length < needed, CPsdLoader().loadLayers(file, renderer, layers)) << length;
  }
}

}  // namespace
}  // namespace velkora
