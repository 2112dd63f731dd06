// CSoundLoaders: which decoder gets which file, and in what order names are
// tried.
#include <gtest/gtest.h>

#include "sound/sound.h"
#include "sound/vorbis.h"
#include "sound/wave.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

using test::CurrentDirScope;
using test::TempDir;
using test::writeFile;

// A decoder that accepts files whose contents start with its tag and logs
// every attempt as "tag:name".
class FakeLoader : public ISoundLoader {
 public:
  FakeLoader(std::string tag, std::vector<std::string> extensions, std::vector<std::string>& log)
      : tag_(std::move(tag)), extensions_(std::move(extensions)), log_(log) {}
  void extensions(std::vector<std::string>& out) const override {
    out.insert(out.end(), extensions_.begin(), extensions_.end());
  }
  // Logs the attempt before reading anything, so refused files appear in the log too. Returns true
  // when it refuses the file, and false with a silent sound when the contents begin with its tag;
  // the tests treat false as success.
  bool load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override {
    log_.push_back(tag_ + ":" + file->name());
    std::string head(tag_.size(), '\0');
    file->seek(0, SEEK_SET);
    // A short read or a different head refuses the file: the contents "zzz" match neither tag, and
    // the contents "wav" are accepted only by the wav loader.
    if (file->read(&head[0], head.size()) != head.size() || head != tag_) return true;
    out = std::make_shared<CSoundPlayer::CSilence>();
    return false;
  }

 private:
  std::string tag_;
  std::vector<std::string> extensions_;
  // Refers to the test's vector, which must outlive the loader.
  std::vector<std::string>& log_;
};

// Each case writes its files to a fresh directory and lists, in order, every decoder attempt
// loadByName should make. Only files that opened get logged, so a guessed name that is absent from
// disk leaves no entry.
TEST(SoundLoadersTest, TriesExtensionsThenEveryDecoderThenGuessedNames) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // name, contents
    const char* request;
    bool loads;
    std::vector<std::string> attempts;
  } cases[] = {
      {"extension picks the decoder", {{"se.wav", "wav"}}, "se.wav", true, {"wav:se.wav"}},
      {"wrong extension falls back to every decoder in order",
       {{"se.wav", "ogg"}},
       "se.wav",
       true,
       {"wav:se.wav", "ogg:se.wav"}},
      {"unknown extension: every decoder", {{"se.snd", "wav"}}, "se.snd", true, {"ogg:se.snd", "wav:se.snd"}},
      {"no extension: guessed names in decoder order",
       {{"se.wav", "wav"}},
       "se",
       true,
       {"wav:se.wav"}},
      {"a file without extension is tried as it is first",
       {{"se", "ogg"}, {"se.wav", "wav"}},
       "se",
       true,
       {"ogg:se"}},
      {"guessing goes on after the name itself is refused",
       {{"se", "zzz"}, {"se.WAV", "wav"}},
       "se",
       true,
       // The file layer finds se.WAV for se.wav (names ignore case on disk).
       {"ogg:se", "wav:se", "wav:se.wav"}},
      {"extension compared byte for byte",
       {{"se.Wav", "wav"}},
       "se.Wav",
       true,
       {"ogg:se.Wav", "wav:se.Wav"}},
      {"nothing decodes",
       {{"se.wav", "zzz"}},
       "se.wav",
       false,
       {"wav:se.wav", "ogg:se.wav", "wav:se.wav"}},
      {"missing", {}, "none", false, {}},
  };
  // The directory becomes the current one, so the relative request names resolve inside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& file : c.files) writeFile(dir.file(file.first), file.second);
    CurrentDirScope cwd(dir.path());
    std::vector<std::string> log;
    CSoundLoaders loaders(std::make_shared<CFileFactory>());
    // ogg is registered before wav, which fixes the order of both the every-decoder fallback and
    // the guessed extensions.
    loaders.add(std::make_shared<FakeLoader>("ogg", std::vector<std::string>{"ogg", "OGG"}, log));
    loaders.add(std::make_shared<FakeLoader>("wav", std::vector<std::string>{"wav", "WAV"}, log));
    std::shared_ptr<ISound> source;
    // loadByName returns false on success, hence the negation; source is set only when a decoder
    // accepts the file.
    EXPECT_EQ(!loaders.loadByName(source, c.request), c.loads);
    EXPECT_EQ(source != nullptr, c.loads);
    EXPECT_EQ(log, c.attempts);
  }
}

// Every open fails here, so the loaders try each candidate name and the factory's list records
// their full order.
TEST(SoundLoadersTest, GuessedExtensionsInOrder) {
  // With nothing on disk, every guess is opened once, in decoder order.
  class CountingFactory : public CFileFactory {
   public:
    std::shared_ptr<CFile> create() override {
      class Logged : public CFile {
       public:
        explicit Logged(std::vector<std::string>& names) : names_(names) {}
        bool open(const std::string& name) override {
          names_.push_back(name);
          // Returning true makes every open fail, so no name is ever found.
          return true;
        }

       private:
        std::vector<std::string>& names_;
      };
      return std::make_shared<Logged>(names);
    }
    std::vector<std::string> names;
  };
  auto factory = std::make_shared<CountingFactory>();
  CSoundLoaders loaders(factory);
  loaders.add(std::make_shared<CVorbisLoader>());
  auto wave = std::make_shared<CWaveLoader>();
  loaders.add(wave);
  loaders.add(wave);  // ignored: already registered
  std::shared_ptr<ISound> source;
  EXPECT_TRUE(loaders.loadByName(source, "se01"));
  // The name as given comes first, then the name with each extension, decoder by decoder in
  // registration order, and within a decoder in the order it lists them.
  EXPECT_EQ(factory->names, (std::vector<std::string>{"se01", "se01.ogg", "se01.OGG", "se01.wav", "se01.WAV"}));
  std::vector<std::string> extensions;
  loaders.extensions(extensions);
  // The second registration of the wave loader adds no second pair of extensions.
  EXPECT_EQ(extensions, (std::vector<std::string>{"ogg", "OGG", "wav", "WAV"}));
}

TEST(SoundLoadersTest, RealDecodersPickTheRightSource) {
  TempDir dir;
  const std::string ogg = test::readFile(test::soundData("tone_m22.ogg"));
  const std::string wav = test::readFile(test::soundData("ramp_16m22.wav"));
  writeFile(dir.file("both.ogg"), ogg);
  writeFile(dir.file("both.wav"), wav);
  // Wave data under an .ogg name: the Vorbis decoder refuses it and the fallback reaches the wave
  // decoder.
  writeFile(dir.file("misnamed.ogg"), wav);
  // Without an extension the name is tried as it is, and the wave decoder accepts it.
  writeFile(dir.file("plain"), wav);
  // Only the first 100 bytes of a valid Ogg file: every decoder refuses it, and the out pointer
  // stays null.
  writeFile(dir.file("broken.ogg"), ogg.substr(0, 100));
  CurrentDirScope cwd(dir.path());
  CSoundLoaders loaders(std::make_shared<CFileFactory>());
  loaders.add(std::make_shared<CVorbisLoader>());
  loaders.add(std::make_shared<CWaveLoader>());

  std::shared_ptr<ISound> source;
  ASSERT_FALSE(loaders.loadByName(source, "both"));
  EXPECT_NE(dynamic_cast<CVorbis*>(source.get()), nullptr) << "ogg is guessed before wav";
  ASSERT_FALSE(loaders.loadByName(source, "misnamed.ogg"));
  EXPECT_NE(dynamic_cast<CWave*>(source.get()), nullptr);
  ASSERT_FALSE(loaders.loadByName(source, "plain"));
  EXPECT_NE(dynamic_cast<CWave*>(source.get()), nullptr);
  // 22050 matches the ramp_16m22 fixture, which shows that plain really holds the wave file's
  // data.
  EXPECT_EQ(source->sampleRate(), 22050u);
  std::shared_ptr<ISound> none;
  EXPECT_TRUE(loaders.loadByName(none, "broken.ogg"));
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace velkora
