// Network tags: script HTTP requests and the cloud save exchange.
#include "engine/velkora.h"
#include "net/velkora_http.h"

namespace velkora {

void CVelkora::tagHttp(const CScriptBlock& b, bool restoring) {
  if (restoring || isDebugSkipping()) return;
  http_->request(b);
}

void CVelkora::tagUnison(const CScriptBlock& b, bool restoring) {
  if (restoring) return;
  http_->unison(b);
}

}  // namespace velkora
