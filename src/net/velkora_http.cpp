/*
 * Runs the script's HTTP get and post requests and its cloud-save sync for the engine. request
 * builds the request in prepare, starts it and puts the engine in HTTP_WAIT. update then polls the
 * socket on each call and hands a finished request to finish, which writes the result variables
 * and fires the block's event. Only one request runs at a time, and the socket is kept so a
 * request to the same peer can reuse its connection.
 */
#include "net/velkora_http.h"

#include <cstdio>
#include <ctime>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "file/os_path.h"
#include "net/cloud_save.h"
#include "net/http_socket.h"
#include "net/mime_multipart.h"
#include "net/url.h"
#include "platform/calendar.h"
#include "platform/tcp_socket.h"

namespace velkora {

namespace {

// Messages for the failure codes: -1, -2, and one shared text for all other codes. They are
// written in UTF-8 and converted later when the engine uses another charset.
const char* failureMessage(int code) {
  switch (code) {
    case -1:
      return "ドメインが見つからないか、不正なURLです";
    case -2:
      return "サーバとの通信に失敗しました";
    default:
      return "サーバからの受信に失敗しました";
  }
}

// Keeps the text after the last "/" or "\": "saves\\a.dat" gives "a.dat".
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Whether NAT64 is needed is decided once, from the machine's IPv4 address at construction.
CVelkoraHttp::CVelkoraHttp(CVelkora& engine) : engine_(engine), nat64_(needsNat64(platform::ownIpv4Address())) {}

CVelkoraHttp::~CVelkoraHttp() = default;

// A value of 0, a negative value or an unset variable means kDefaultTimeoutMs.
uint32_t CVelkoraHttp::timeoutMs() {
  const int32_t ms = engine_.variables().asInteger("s.http.timeout");
  return ms > 0 ? static_cast<uint32_t>(ms) : kDefaultTimeoutMs;
}

// Returns true when the request cannot be built, after a tag message. The headers, target and body
// are rebuilt on each call, but the socket and its peer are kept.
bool CVelkoraHttp::prepare(const CScriptBlock& b, bool post, std::string& target, std::string& body) {
  const CUrl url(b.get("url"));
  const bool secure = url.isSecure();
  // A port that is no number fails like an unknown host.
  const uint16_t port = url.badPort() ? 0 : url.effectivePort();
  // A new peer closes the kept connection; the same one reuses it.
  if (!socket_) socket_ = std::make_unique<CHttpSocket>();
  if (socket_->host() != url.host() || socket_->port() != port || socket_->isSecure() != secure) {
    socket_->setPeer(url.host(), port, secure);
  }
  socket_->setNat64(nat64_);
  socket_->setTimeout(timeoutMs());
  socket_->setNoRedirects(false);
  auto& headers = socket_->requestHeaders();
  headers.clear();
  target = url.requestTarget();
  body.clear();
  const int charset = engineCharset();
  // An empty path means no output file.
  socket_->setOutputFile(b.has("filename") ? toOsPath(b.get("filename"), charset) : "");

  if (post) {
    // Fields key0, key1, ... until the first missing key; each has a value
    // or a file.
    struct Field {
      std::string key;
      std::string value;
      bool isFile = false;
      std::string fileName;
    };
    std::vector<Field> fields;
    bool anyFile = false;
    for (int n = 0;; ++n) {
      const std::string number = std::to_string(n);
      const std::string keyName = "key" + number;
      const std::string valueName = "value" + number;
      const std::string fileName = "file" + number;
      if (!b.has(keyName)) break;
      Field field;
      field.key = b.get(keyName);
      if (b.has(valueName)) {
        field.value = b.get(valueName);
      } else if (b.has(fileName)) {
        // readFile returns true on failure, and the request is then abandoned.
        if (CMimeMultiPart::readFile(toOsPath(b.get(fileName), charset), field.value)) {
          engine_.tagMessage(1, b, fileName + "パラメータで指定されたファイルが見つかりません。");
          return true;
        }
        field.isFile = true;
        field.fileName = baseName(b.get(fileName));
        anyFile = true;
      } else {
        engine_.tagMessage(1, b, keyName + "パラメータに対応する " + valueName + "パラメータまたは " + fileName +
                                     "パラメータがありません。");
        return true;
      }
      fields.push_back(std::move(field));
    }
    // With any file the body is multipart, and its boundary starts from the current Unix time.
    // Without a file, keys and values are joined as given, with no percent-encoding: key0=a,
    // value0=1, key1=b, value1=2 gives "a=1&b=2".
    if (anyFile) {
      CMimeMultiPart form(std::to_string(platform::currentUnixTime()));
      for (Field& f : fields) {
        if (f.isFile) {
          form.addFile(f.key, f.fileName, std::move(f.value));
        } else {
          form.addValue(f.key, std::move(f.value));
        }
      }
      headers["Content-Type"] = form.contentType();
      body = form.body();
    } else {
      headers["Content-Type"] = "application/x-www-form-urlencoded";
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) body += "&";
        body += fields[i].key + "=" + fields[i].value;
      }
    }
  }
  // Extra headers: header_key0/header_value0, ... until either is missing.
  for (int n = 0;; ++n) {
    const std::string number = std::to_string(n);
    if (!b.has("header_key" + number) || !b.has("header_value" + number)) break;
    headers[b.get("header_key" + number)] = b.get("header_value" + number);
  }
  return false;
}

void CVelkoraHttp::request(const CScriptBlock& b) {
  // One request at a time: the script keeps waiting for the running one.
  if (running_) return;
  const bool post = b.name() == "httppost";
  std::string target;
  std::string body;
  // A request that cannot be built sends nothing and does not wait.
  if (prepare(b, post, target, body)) return;
  // s.http.cancel is reset to 0 so that a cancel left over from an earlier request does not stop
  // this one.
  if (!engine_.isStatus(STATUS::HTTP_WAIT)) engine_.setStatus(STATUS::HTTP_WAIT);
  engine_.variables().setInteger("s.http.cancel", 0);
  // A copy of the block is kept, because finish needs its variable names and event after this call
  // returns.
  block_ = b;
  running_ = true;
  // A failure to start shows at the first poll, like any other.
  if (post) {
    socket_->post(target, body);
  } else {
    socket_->get(target);
  }
}

// A cancel aborts the socket and leaves HTTP_WAIT without setting any variable or firing the
// event.
void CVelkoraHttp::update() {
  if (!running_) {
    if (engine_.isStatus(STATUS::HTTP_WAIT)) engine_.leaveSpecialStatus();
    return;
  }
  if (engine_.variables().asInteger("s.http.cancel") != 0) {
    socket_->abort();
    running_ = false;
    if (engine_.isStatus(STATUS::HTTP_WAIT)) engine_.leaveSpecialStatus();
    return;
  }
  if (socket_->poll() == CHttpSocket::Result::kRunning) return;
  finish();
}

// On success the HTTP status and the body go to the named variables. On failure the failure code
// and a text like "message (115,0)" go there instead. The engine leaves HTTP_WAIT before the event
// fires.
void CVelkoraHttp::finish() {
  running_ = false;
  CVelkoraVariables& vars = engine_.variables();
  const std::string codeName = block_.get("varname_code");
  const std::string dataName = block_.get("varname_data");
  if (socket_->failureCode() == 0) {
    if (!codeName.empty()) vars.setInteger(codeName, socket_->status());
    std::string body = socket_->takeBody();
    if (!dataName.empty()) vars.setString(dataName, std::move(body));
  } else {
    const int code = socket_->failureCode();
    const int charset = engineCharset();
    const std::string message = charset == kCharsetUtf8 ? failureMessage(code) : utf8ToCharset(failureMessage(code), charset);
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d,%d)", message.c_str(), socket_->errorClass(), socket_->errorDetail());
    if (!codeName.empty()) vars.setInteger(codeName, code);
    if (!dataName.empty()) vars.setString(dataName, text);
  }
  if (engine_.isStatus(STATUS::HTTP_WAIT)) engine_.leaveSpecialStatus();
  // The event is fired with a copy of the block, not with block_ itself.
  const CScriptBlock done = block_;
  engine_.fireEvent(done);
}

// An empty error string means the sync succeeded. Otherwise the error, in the engine's charset,
// goes to s.result, and its UTF-8 form goes to the tag message.
void CVelkoraHttp::unison(const CScriptBlock& b) {
  CCloudSaveRequest request;
  request.server = b.get("server");
  request.appname = b.get("appname");
  request.id = b.get("id");
  request.pass = b.get("pass");
  request.file = b.get("file");
  request.charset = engineCharset();
  request.nat64 = nat64_;
  request.timeoutMs = timeoutMs();
  const std::string error = synchroniseCloudSave(request);
  if (error.empty()) return;
  engine_.variables().setString("s.result", error);
  engine_.tagMessage(1, b, request.charset == kCharsetUtf8 ? error : charsetToUtf8(error, request.charset));
}

}  // namespace velkora
