/*
 * Builds a multipart/form-data body from parts kept in insertion order. The boundary is settled
 * lazily: boundary(), contentType() and body() each check it against every part first. Adding a
 * part marks it unsettled, so the next call checks again.
 */
#include "net/mime_multipart.h"

#include <cstdio>

#include "platform/fs.h"

namespace velkora {

void CMimeMultiPart::addPart(std::string header, std::string content) {
  parts_.push_back({std::move(header), std::move(content)});
  // A new part may contain the current boundary, so the next body or boundary call must search
  // again.
  settled_ = false;
}

void CMimeMultiPart::addValue(const std::string& key, std::string value) {
  addPart("Content-Disposition: form-data; name=\"" + key + "\"", std::move(value));
}

void CMimeMultiPart::addFile(const std::string& key, const std::string& fileName, std::string content,
                             const std::string& extraHeader) {
  std::string header = "Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + fileName + "\"";
  if (!extraHeader.empty()) header += "\r\n" + extraHeader;
  addPart(std::move(header), std::move(content));
}

// Each try scans every header and content. On a clash the next candidate is the original plus
// "-n": "1700000000" becomes "1700000000-1", then "1700000000-2", never "-1-2".
void CMimeMultiPart::settleBoundary() {
  if (settled_) return;
  const std::string base = boundary_;
  for (int n = 1;; ++n) {
    bool clash = false;
    for (const Part& p : parts_) {
      if (p.content.find(boundary_) != std::string::npos || p.header.find(boundary_) != std::string::npos) {
        clash = true;
        break;
      }
    }
    if (!clash) break;
    boundary_ = base + "-" + std::to_string(n);
  }
  settled_ = true;
}

// When the file cannot be opened, this returns true and leaves out untouched. Otherwise out is
// replaced by the bytes read in 64 KiB pieces. A read error also returns true, with out keeping
// what was read before it.
bool CMimeMultiPart::readFile(const std::string& osPath, std::string& out) {
  std::FILE* f = platform::openFile(osPath, "rb", false);
  if (!f) return true;
  out.clear();
  char piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) out.append(piece, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed;
}

const std::string& CMimeMultiPart::boundary() {
  settleBoundary();
  return boundary_;
}

std::string CMimeMultiPart::contentType() { return "multipart/form-data; boundary=" + boundary(); }

std::string CMimeMultiPart::body() {
  settleBoundary();
  std::string out;
  for (const Part& p : parts_) {
    // Each part is framed as "--boundary", CRLF, header, a blank line, the content, then CRLF. The
    // closing "--boundary--" follows the last part.
    out += "--" + boundary_ + "\r\n" + p.header + "\r\n\r\n";
    out += p.content;
    out += "\r\n";
  }
  out += "--" + boundary_ + "--\r\n";
  return out;
}

}  // namespace velkora
