// CMimeMultiPart: a multipart/form-data body built from parts in order.
//
//   CMimeMultiPart form(std::to_string(time(nullptr)));
//   form.addValue("name", "value");
//   form.addFile("upload", "save.dat", bytes);
//   http.requestHeaders()["Content-Type"] = form.contentType();
//   http.post(path, form.body());
//
// The boundary is the one given, unless it occurs inside a part's content:
// then "-" and a number are appended until it does not, so no content can
// end its part early.
#pragma once

#include <string>
#include <vector>

namespace velkora {

class CMimeMultiPart {
 public:
  explicit CMimeMultiPart(std::string boundary) : boundary_(std::move(boundary)) {}

  // A part with this header text (without the blank line) and content.
  void addPart(std::string header, std::string content);
  // Content-Disposition: form-data; name="key"
  void addValue(const std::string& key, std::string value);
  // ... name="key"; filename="fileName", plus extraHeader lines when given
  // (each "\r\n" + line).
  void addFile(const std::string& key, const std::string& fileName, std::string content,
               const std::string& extraHeader = "");

  // Reads a file to be sent as a part (an OS path; the file system, not
  // the game's data). Returns true on failure.
  static bool readFile(const std::string& osPath, std::string& out);

  std::string contentType();
  std::string body();
  const std::string& boundary();

 private:
  struct Part {
    std::string header;
    std::string content;
  };
  void settleBoundary();

  std::string boundary_;
  bool settled_ = false;
  std::vector<Part> parts_;
};

}  // namespace velkora
