/*
 * Runs the blocking cloud-save exchange for one save file. A CExchange wraps a single HTTP socket
 * built from the request's server URL, and exchange() drives it through an info query, then either
 * a download into the local save or a multipart upload of it, chosen by comparing the service's
 * time with the local file's time. Errors travel as text: either one of the client's own UTF-8
 * messages or the service's refusal text. synchroniseCloudSave converts only the former into the
 * engine charset. Both requests of a run use the same socket, one after the other.
 */
#include "net/cloud_save.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "encoding/encoding.h"
#include "file/file_helpers.h"
#include "file/os_path.h"
#include "net/http_socket.h"
#include "net/mime_multipart.h"
#include "net/url.h"
#include "platform/calendar.h"
#include "platform/fs.h"
#include "variables/text_codecs.h"

namespace velkora {

namespace {

const char kConnectFailed[] = "サーバへの接続に失敗しました";
const char kTransferFailed[] = "サーバとの通信中に問題が発生しました";
const char kBadInfoAnswer[] = "情報取得中にサーバが不正な応答を返しました";
const char kCannotOpen[] = "指定されたファイルが開けません";
const char kBadUploadAnswer[] = "アップロード中にサーバが不正な応答を返しました";

// Splits at every comma with no quoting or trimming. "OK,123" gives {"OK","123"}, "OK,123," gives
// {"OK","123",""}, and an empty body gives one empty item, so the result is never empty.
std::vector<std::string> splitAnswer(std::string body) {
  // A line break after the answer is not part of its last item.
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = body.find(',', start);
    items.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

class CExchange {
 public:
  explicit CExchange(const CCloudSaveRequest& r) : r_(r), url_(r.server) {
    http_ = std::make_unique<CHttpSocket>(url_.host(), url_.effectivePort(), url_.isSecure());
    http_->setTimeout(r.timeoutMs);
    http_->setNat64(r.nat64);
  }

  // Sends and waits. Returns "" or the error text (UTF-8).
  std::string run(bool post, const std::string& target, const std::string& body = "") {
    // An unusable URL fails before any socket work and is reported like a refused connection.
    if (url_.host().empty() || url_.badPort()) return kConnectFailed;
    if (post ? http_->post(target, body) : http_->get(target)) return kConnectFailed;
    // A failure code of -1 is reported as a connect failure, any other as a failure during the
    // transfer.
    if (http_->wait() == CHttpSocket::Result::kFailed) {
      return http_->failureCode() == -1 ? kConnectFailed : kTransferFailed;
    }
    return "";
  }

  std::string query(const char* mode) const {
    // "?" or "&" is chosen so that a query already on the server URL is kept: a target of
    // "/s.php?x=1" becomes "/s.php?x=1&mode=info&...". Every value is URL-encoded.
    return url_.requestTarget() + (url_.query().empty() ? "?" : "&") + "mode=" + mode + "&appname=" + urlEncode(r_.appname) +
           "&id=" + urlEncode(r_.id) + "&pass=" + urlEncode(r_.pass) + "&filename=" + urlEncode(r_.file);
  }

  CHttpSocket& http() { return *http_; }

 private:
  // A reference only: the request must outlive the CExchange.
  const CCloudSaveRequest& r_;
  CUrl url_;
  std::unique_ptr<CHttpSocket> http_;
};

std::string exchange(const CCloudSaveRequest& r) {
  CExchange x(r);
  if (std::string error = x.run(false, x.query("info")); !error.empty()) return error;
  const std::vector<std::string> info = splitAnswer(x.http().takeBody());
  // The refusal is tested first so its text is returned unchanged; a bare "NG", or anything else
  // that is not "OK,<n>", counts as a bad answer.
  if (info.size() >= 2 && info[0] == "NG") return info[1];
  if (info.size() < 2 || info[0] != "OK") return kBadInfoAnswer;
  // Text that is not a number yields 0, which makes the comparison below choose an upload.
  const int64_t remoteTime = std::strtoll(info[1].c_str(), nullptr, 10);

  // A full path: the process's current folder stays the game folder.
  const std::string localPath = saveFolderPath(r.file, r.charset);
  const int64_t localTime = cloudSaveFileTime(localPath);
  // Equal times upload. A missing local file has time 0, so it is downloaded whenever the
  // service's time is positive; when the service's time is 0 too, the upload path fails at
  // readFile with the open error.
  if (localTime < remoteTime) {
    // Set before the request so the body is written to the save file rather than kept in memory.
    x.http().setOutputFile(localPath);
    if (std::string error = x.run(false, x.query("down")); !error.empty()) return error;
    // A refusal (an error page) never replaces the save.
    const int status = x.http().status();
    return status >= 200 && status < 300 ? "" : kTransferFailed;
  }

  std::string content;
  // readFile reports failure by returning true.
  if (CMimeMultiPart::readFile(localPath, content)) return kCannotOpen;
  CMimeMultiPart form(std::to_string(platform::currentUnixTime()));
  form.addValue("mode", "up");
  form.addValue("appname", r.appname);
  form.addValue("id", r.id);
  form.addValue("pass", r.pass);
  form.addValue("filename", r.file);
  form.addValue("filetime", std::to_string(localTime));
  form.addFile("file", r.file, std::move(content), "Content-Type: application/octet-stream");
  x.http().requestHeaders()["Content-Type"] = form.contentType();
  // The upload posts to the server URL's own target with no query added; the credentials travel in
  // the form instead.
  const CUrl base(r.server);
  if (std::string error = x.run(true, base.requestTarget(), form.body()); !error.empty()) return error;
  const std::vector<std::string> answer = splitAnswer(x.http().takeBody());
  if (!answer.empty() && answer[0] == "OK") return "";
  if (answer.size() >= 2 && answer[0] == "NG") return answer[1];
  return kBadUploadAnswer;
}

}  // namespace

int64_t cloudSaveFileTime(const std::string& osPath) {
  std::time_t written = 0;
  // An unreadable file gets 0, the same time a missing file is given in the comparison.
  if (!platform::fileModificationTime(osPath, written)) return 0;
  std::tm calendar = platform::localCalendar(written);
  // Forcing tm_isdst to 0 makes mktime read the local fields as standard time, so a file written
  // during daylight saving gets a value one offset away from its real epoch time.
  calendar.tm_isdst = 0;
  return static_cast<int64_t>(std::mktime(&calendar));
}

std::string synchroniseCloudSave(const CCloudSaveRequest& request) {
  std::string error = exchange(request);
  if (error.empty()) return error;
  // The client's own texts are UTF-8 here; the service's texts pass as they
  // came.
  for (const char* own : {kConnectFailed, kTransferFailed, kBadInfoAnswer, kCannotOpen, kBadUploadAnswer}) {
    // The match is by content, so a service text identical to one of these would be converted too.
    if (error == own) return utf8ToCharset(error, request.charset);
  }
  return error;
}

}  // namespace velkora
