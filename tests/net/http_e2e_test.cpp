// httpget, httppost and unison end to end: tiny games run headless against
// the test server.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "net/cloud_save.h"
#include "net/test_server.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::GameRun;
using test::HttpTestServer;
using test::TempDir;
using test::writeFile;

// The fixture writes this system.ini into every game; the charset test further down leaves out
// CHARSET and so gets Shift_JIS messages.
const char kIni[] = "[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n";
// Enough frames for any request; every game ends itself with exit.
constexpr int kFrames = 5000000;

class HttpE2eTest : public ::testing::Test {
 protected:
  HttpE2eTest() {
    // The engine trusts the server's authority through OpenSSL's variable.
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    // Every test replaces main.iet through run(), but system.ini stays the same for the whole
    // fixture.
    writeFile(game.file("system.ini"), kIni);
  }

  // Replaces @HTTP@, @HTTP2@, @HTTPS@, @UNTRUSTED@ by the server's bases.
  std::string withServer(std::string text) const {
    // No marker is a substring of another ("@HTTP@" needs '@' right after HTTP), so the order of
    // replacement does not matter.
    const std::pair<const char*, std::string> marks[] = {{"@HTTP@", server.base("http")},
                                                         {"@HTTP2@", server.base("http2")},
                                                         {"@HTTPS@", server.base("https")},
                                                         {"@UNTRUSTED@", server.base("https_untrusted")}};
    for (const auto& [mark, value] : marks) {
      // Each pass searches from the start again and replaces every occurrence of one marker before
      // moving to the next.
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::strlen(mark), value);
    }
    return text;
  }

  GameRun run(const std::string& script, const std::vector<std::string>& extra = {}) {
    writeFile(game.file("main.iet"), withServer(script));
    // The game is run headless for up to kFrames frames with any extra command-line arguments, and
    // the returned GameRun exposes its variables and its log.
    return test::runGame(game.path(), kFrames, "", extra);
  }

  HttpTestServer server;
  TempDir game;
};

const char kHead[] = " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: CHttpSocket/1.0 (Windows) Velkora Framework\r\n"
                     "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n";

TEST_F(HttpE2eTest, GetAndPostRoundTripsWithTheirVariables) {
  // The explicit length of 9 keeps the NUL byte, so the upload must be sent byte for byte,
  // including its CR LF.
  writeFile(game.file("data/upload.bin"), std::string("bin\0ary\r\n", 9));
  // The first request's label jumps over the [var] line; the second request's header_key0 has no
  // value, which ends the header list so that key1 is never read; the last two requests cannot be
  // built.
  const GameRun r = run(
      "[httpget url=\"@HTTP@/echo?q=1\" header_key0=X-Two header_value0=2 header_key1=X-One header_value1=1 "
      "varname_code=c1 varname_data=d1 label=afterget]\n"
      "[var name=skipped data=1]\n"
      "*afterget\n"
      "[httpget url=\"@HTTP@/echo\" header_key0=X-Lost header_key1=X-Never header_value1=1 varname_code=c2 varname_data=d2]\n"
      "[httppost url=\"@HTTP@/echo\" key0=a value0=1 key1=b value1=x%20y varname_code=c3 varname_data=d3]\n"
      "[httppost url=\"@HTTP@/echo\" key0=name value0=v key1=upload file1=data/upload.bin varname_code=c4 varname_data=d4]\n"
      "[httppost url=\"@HTTP@/echo\" key0=a varname_code=c5]\n"
      "[httppost url=\"@HTTP@/echo\" key0=a file0=data/missing.bin varname_code=c6]\n"
      "[exit]\n");
  EXPECT_EQ(r.var("c1"), "200");
  // The extra headers arrive in name order (X-One before X-Two), not in the order the script gave
  // them.
  EXPECT_EQ(r.var("d1"), std::string("GET /echo?q=1") + kHead + "X-One: 1\r\nX-Two: 2\r\n\r\n");
  EXPECT_EQ(r.var("skipped"), "");  // the completion jumped to *afterget
  // X-Never is missing too, even though key1 has a value, because the list stopped at index 0.
  EXPECT_EQ(r.var("d2"), std::string("GET /echo") + kHead + "\r\n");  // header_key0 alone stops the list
  // Content-Length 11 is the length of "a=1&b=x%20y": 3 + 1 + 7. The value x%20y is sent as
  // written, without being encoded again.
  EXPECT_EQ(r.var("d3"), std::string("POST /echo") + kHead +
                             "Content-Length: 11\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=x%20y");
  const std::string d4 = r.var("d4");
  const size_t at = d4.find("boundary=");
  ASSERT_NE(at, std::string::npos) << d4;
  // The offset 9 is the length of "boundary="; the boundary runs from there to the end of the
  // header line.
  const std::string boundary = d4.substr(at + 9, d4.find("\r\n", at) - at - 9);
  // The boundary is a number that must lie within 600 seconds of the current Unix time, which
  // tolerates a slow run.
  EXPECT_NEAR(std::stod(boundary), static_cast<double>(std::time(nullptr)), 600.0);
  // The file part gives only the file's base name and carries no Content-Type line, and the
  // closing boundary ends with "--" followed by CR LF.
  const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nv\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"upload.bin\"\r\n\r\n" +
                           std::string("bin\0ary\r\n", 9) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(d4, std::string("POST /echo") + kHead + "Content-Length: " + std::to_string(body.size()) +
                    "\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n\r\n" + body);
  // Requests that cannot be built send nothing and set nothing.
  EXPECT_TRUE(r.logHas("key0パラメータに対応する value0パラメータまたは file0パラメータがありません。"));
  EXPECT_TRUE(r.logHas("file0パラメータで指定されたファイルが見つかりません。"));
  // The two requests that could not be built never set their code variables.
  EXPECT_EQ(r.vars.count("c5"), 0u);
  EXPECT_EQ(r.vars.count("c6"), 0u);
}

TEST_F(HttpE2eTest, FailuresGiveTheirCodeAndMessage) {
  // s.http.timeout is 400 ms for the stalled request alone and is set back to 0 before the
  // requests that follow.
  const GameRun r = run(
      "[httpget url=\"http:///nohost\" varname_code=c1 varname_data=d1]\n"
      "[httpget url=\"http://127.0.0.1:0/\" varname_code=c2 varname_data=d2]\n"
      "[httpget url=\"@HTTP@/bad/gzip\" varname_code=c3 varname_data=d3]\n"
      "[httpget url=\"@HTTP@/bad/no-length\" varname_code=c4 varname_data=d4]\n"
      "[httpget url=\"@HTTP@/chunked\" varname_code=c5 varname_data=d5]\n"
      "[var name=s.http.timeout data=400]\n"
      "[httpget url=\"@HTTP@/stall\" varname_code=c6 varname_data=d6]\n"
      "[var name=s.http.timeout data=0]\n"
      "[httpget url=\"@UNTRUSTED@/hello\" varname_code=c7 varname_data=d7]\n"
      "[httpget url=\"@HTTPS@/hello\" varname_code=c8 varname_data=d8]\n"
      "[httpget url=\"@HTTP@/bad/chunk-huge\" varname_code=c9 varname_data=d9]\n"
      "[httpget url=\"@HTTP@/bad/long-header\" varname_code=c10 varname_data=d10]\n"
      "[httpget url=\"@HTTP@/status/503\" varname_code=c11 varname_data=d11]\n"
      "[exit]\n");
  // On failure the data variable holds a message followed by two numbers in parentheses. The
  // second number of case 7 is the same 20 that errorDetail gives for the untrusted port in the
  // client test. Case 2 shows that port 0 is reported exactly like a missing host.
  const std::tuple<const char*, const char*, const char*> expected[] = {
      {"1", "-1", "ドメインが見つからないか、不正なURLです (115,0)"},
      {"2", "-1", "ドメインが見つからないか、不正なURLです (115,0)"},
      {"3", "-3", "サーバからの受信に失敗しました (323,0)"},
      {"4", "-3", "サーバからの受信に失敗しました (333,0)"},
      {"5", "200", "alphabetagamma"},
      {"6", "-3", "サーバからの受信に失敗しました (383,0)"},
      {"7", "-1", "ドメインが見つからないか、不正なURLです (610,20)"},
      {"8", "200", "hello"},
      {"9", "-3", "サーバからの受信に失敗しました (343,0)"},
      {"10", "-3", "サーバからの受信に失敗しました (271,0)"},
      {"11", "503", "status 503"},
  };
  for (const auto& [n, code, data] : expected) {
    EXPECT_EQ(r.var(std::string("c") + n), code) << n;
    EXPECT_EQ(r.var(std::string("d") + n), data) << n;
  }
}

TEST_F(HttpE2eTest, ARedirectChainAcrossPortsAndSchemes) {
  const GameRun r = run(
      "[httpget url=\"@HTTP@/redirect/4\" varname_code=c1 varname_data=d1]\n"
      "[httpget url=\"@HTTP@/redirect-to?@HTTPS@/chunked\" varname_code=c2 varname_data=d2]\n"
      "[exit]\n");
  EXPECT_EQ(r.var("c1"), "200");
  // Four hops alternate between the two plain ports, so this even count ends back on "http", while
  // the client test's three hops ended on "http2".
  EXPECT_EQ(r.var("d1"), "arrived on " + std::to_string(server.port("http")));
  EXPECT_EQ(r.var("c2"), "200");
  // The second request is redirected from plain HTTP to TLS, and the chunked body decodes to the
  // same text as in the client test.
  EXPECT_EQ(r.var("d2"), "alphabetagamma");
}

TEST_F(HttpE2eTest, CancelResumesAtTheNextTagWithoutResults) {
  // Lua counts the frames spent waiting for the answer and cancels on the
  // fifth.
  const GameRun r = run(
      "[lua]\n"
      "waited = 0\n"
      "function tick(e)\n"
      "  if e:getScriptStatus() == 8 then\n"
      "    waited = waited + 1\n"
      "    if waited == 5 then e:tag{\"var\", name=\"s.http.cancel\", data=\"1\"} end\n"
      "  end\n"
      "end\n"
      "function setup(e) e:setEventHandler{onEnterFrame=\"tick\"} end\n"
      "[/lua]\n"
      "[calllua function=setup]\n"
      "[httpget url=\"@HTTP@/stall\" varname_code=code varname_data=data label=jumped]\n"
      "[var name=after data=1]\n"
      "[httpget url=\"@HTTP@/hello\" varname_code=code2 varname_data=data2]\n"
      "[exit]\n"
      "*jumped\n"
      "[var name=jumped data=1]\n"
      "[exit]\n");
  // After the cancel the script went on with the next tag instead of jumping to the label, and the
  // cancelled request set neither of its variables.
  EXPECT_EQ(r.var("after"), "1");
  EXPECT_EQ(r.vars.count("code"), 0u);
  EXPECT_EQ(r.vars.count("data"), 0u);
  EXPECT_EQ(r.var("jumped"), "");
  // The engine resets the cancel flag to "0" itself, which is why the next request runs to
  // completion.
  EXPECT_EQ(r.var("s.http.cancel"), "0");  // the next request starts afresh
  EXPECT_EQ(r.var("data2"), "hello");
}

TEST_F(HttpE2eTest, AHundredMegabyteDownloadStreamsToAFile) {
  // 100 * 1024 * 1024 = 104,857,600 bytes.
  constexpr long kSize = 100L * 1024 * 1024;
  writeFile(game.file("big.bin"), "previous");
  const GameRun r = run("[httpget url=\"@HTTP@/big?" + std::to_string(kSize) + "\"" +
                        " filename=big.bin varname_code=code varname_data=data]\n[exit]\n");
  rusage usage{};
  // RUSAGE_CHILDREN reports the largest resident size among the waited-for child processes, which
  // here means the engine run; on Linux ru_maxrss is in KiB.
  getrusage(RUSAGE_CHILDREN, &usage);
  const long peakKb = usage.ru_maxrss;
  // The peak is saved as a test property in the gtest report and printed as well, so it can be
  // tracked across runs.
  RecordProperty("engine_peak_rss_kb", static_cast<int>(peakKb));
  std::printf("engine peak memory during a %ld byte download: %ld KiB\n", kSize, peakKb);
  EXPECT_EQ(r.var("code"), "200");
  // When a filename is given, the body goes only to the file and data stays empty.
  EXPECT_EQ(r.var("data"), "");
  EXPECT_EQ(std::filesystem::file_size(game.file("big.bin")), static_cast<uintmax_t>(kSize));
  std::FILE* f = std::fopen(game.file("big.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Samples every 7919 KiB and checks the server's at % 251 byte pattern at each point.
  for (long at = 0; at < kSize; at += 7919 * 1024) {
    std::fseek(f, at, SEEK_SET);
    EXPECT_EQ(std::fgetc(f), static_cast<int>(at % 251)) << at;
  }
  std::fclose(f);
  // The body never sat in memory: far less than its size.
  EXPECT_LT(peakKb, kSize / 1024 / 2);
}

// A Shift_JIS game gets the messages in its own charset (the dump shows
// them converted back to UTF-8).
TEST(HttpCharsetTest, ShiftJisGamesGetShiftJisMessages) {
  TempDir game;
  // Without a CHARSET line the game runs in Shift_JIS.
  writeFile(game.file("system.ini"), "[WINDOWS]\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n");
  writeFile(game.file("main.iet"),
            "[httpget url=\"http:///nohost\" varname_code=c1 varname_data=d1]\n"
            "[unison server=\"http://127.0.0.1:0/cloud\" appname=a id=b pass=c file=x.dat]\n[exit]\n");
  // 1000 frames are enough because both tags fail without waiting on a server.
  const GameRun r = test::runGame(game.path(), 1000);
  EXPECT_EQ(r.var("c1"), "-1");
  EXPECT_EQ(r.var("d1"), "ドメインが見つからないか、不正なURLです (115,0)");
  // unison reports through s.result rather than through variables named by the script.
  EXPECT_EQ(r.var("s.result"), "サーバへの接続に失敗しました");
}

// The cloud save service stores the remote copy of (appname, id, file)
// under the server's folder, with its time beside it.
class UnisonTest : public HttpE2eTest {
 protected:
  // The appname is fixed as "app". Each remote copy has a ".time" side file holding the time that
  // the service compares with the local file's time.
  void remoteCopy(const std::string& id, const std::string& file, const std::string& bytes, int64_t time) {
    const std::string base = server.dir().file("cloud/app/" + id + "/" + file);
    writeFile(base, bytes);
    writeFile(base + ".time", std::to_string(time));
  }
  // With a suffix such as ".time", this reads the side file instead of the copy itself.
  std::string remote(const std::string& id, const std::string& file, const char* suffix = "") {
    return test::readFile(server.dir().file("cloud/app/" + id + "/" + file + suffix));
  }
  // One unison per case; s.result is copied into r_<name> after it.
  static std::string step(const std::string& name, const std::string& id, const std::string& file,
                          const std::string& pass = "secret", const std::string& server = "@HTTP@/cloud") {
    // s.result is set to "untouched" before each unison, so a success, which leaves it alone, can
    // be told apart from a failure text; $s.result then copies whatever it holds.
    return "[var name=s.result data=untouched]\n[unison server=\"" + server + "\" appname=app id=" + id + " pass=" + pass +
           " file=" + file + "]\n[var name=r_" + name + " data=$s.result]\n";
  }
  // Its path is passed to the engine with --save-dir, so file= names resolve inside it.
  TempDir save;
};

TEST_F(UnisonTest, InfoUploadAndDownloadOfSaveSlots) {
  writeFile(save.file("upload.dat"), "local slot");
  writeFile(save.file("equal.dat"), "equal local");
  writeFile(save.file("older.dat"), "older local");
  writeFile(save.file("refused.dat"), "keep me");
  // The local times are read from the save files, so the remote times below can be set equal to
  // them or 100 ahead.
  const int64_t equalTime = cloudSaveFileTime(save.file("equal.dat"));
  const int64_t olderTime = cloudSaveFileTime(save.file("older.dat"));
  ASSERT_GT(equalTime, 0);
  remoteCopy("user", "equal.dat", "equal remote", equalTime);
  remoteCopy("user", "older.dat", "newer remote", olderTime + 100);
  remoteCopy("user", "absent.dat", "created remotely", 5);
  remoteCopy("refused", "refused.dat", "x", olderTime + 100);
  // The steps run in the order written; "noserver" aims at port 0 so that it fails before any
  // request is sent.
  const GameRun r = run(step("upload", "user", "upload.dat") + step("equal", "user", "equal.dat") +
                            step("down", "user", "older.dat") + step("create", "user", "absent.dat") +
                            step("ng", "ngid", "upload.dat") + step("okonly", "okonly", "upload.dat") +
                            step("badup", "badup", "upload.dat") + step("nofile", "user", "nothing.dat") +
                            step("pass", "user", "upload.dat", "wrong") +
                            step("refused", "refused", "refused.dat") +
                            step("noserver", "user", "upload.dat", "secret", "http://127.0.0.1:0/cloud") + "[exit]\n",
                        {"--save-dir", save.path()});
  // Upload: the file, its time and its name arrive.
  EXPECT_EQ(r.var("r_upload"), "untouched");
  EXPECT_EQ(remote("user", "upload.dat"), "local slot");
  // The uploaded time must equal cloudSaveFileTime of the local file, which is the same clock the
  // download decision uses.
  EXPECT_EQ(remote("user", "upload.dat", ".time"), std::to_string(cloudSaveFileTime(save.file("upload.dat"))));
  EXPECT_EQ(remote("user", "upload.dat", ".upload-filename"), "upload.dat");
  // Equal times upload.
  EXPECT_EQ(r.var("r_equal"), "untouched");
  // With equal times the local copy wins and overwrites the remote one.
  EXPECT_EQ(remote("user", "equal.dat"), "equal local");
  // A newer remote copy comes down; a missing local file is created.
  EXPECT_EQ(r.var("r_down"), "untouched");
  EXPECT_EQ(test::readFile(save.file("older.dat")), "newer remote");
  EXPECT_EQ(r.var("r_create"), "untouched");
  // A remote copy whose local file is missing comes down and creates it, even with a remote time
  // as small as 5.
  EXPECT_EQ(test::readFile(save.file("absent.dat")), "created remotely");
  // Failures: the service's own text, or the client's message; reported.
  const std::pair<const char*, const char*> failures[] = {
      {"r_ng", "account locked"},
      {"r_okonly", "情報取得中にサーバが不正な応答を返しました"},
      {"r_badup", "アップロード中にサーバが不正な応答を返しました"},
      {"r_nofile", "指定されたファイルが開けません"},
      {"r_pass", "wrong password"},
      {"r_refused", "サーバとの通信中に問題が発生しました"},
      {"r_noserver", "サーバへの接続に失敗しました"},
  };
  // Each failure text goes to s.result and is also written to the log.
  for (const auto& [name, text] : failures) {
    EXPECT_EQ(r.var(name), text) << name;
    EXPECT_TRUE(r.logHas(text)) << text;
  }
  // An error page never replaces the save.
  EXPECT_EQ(test::readFile(save.file("refused.dat")), "keep me");
  // Query values are URL-encoded; the service decoded them.
  EXPECT_NE(test::readFile(server.dir().file("cloud.log")).find("GET info app=app id=user pass=secret filename=upload.dat"),
            std::string::npos);
}

}  // namespace
}  // namespace velkora
