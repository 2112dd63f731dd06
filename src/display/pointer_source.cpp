#include "display/pointer_source.h"

namespace velkora {

namespace {

// The engine thread is the only one that updates layers.
IPointerSource* gCurrent = nullptr;

}  // namespace

IPointerSource* IPointerSource::current() { return gCurrent; }

void IPointerSource::setCurrent(IPointerSource* source) { gCurrent = source; }

void IPointerSource::clearCurrent(IPointerSource* source) {
  if (gCurrent == source) gCurrent = nullptr;
}

}  // namespace velkora
