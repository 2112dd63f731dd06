// The sound managers' fades and pans: linear integer tweens over
// milliseconds, registered in the engine's tween registry and advanced with
// it once per frame.
//
// Interim: until the engine's registry is in the tree, a minimal registry
// with the same update rules stands in for it (advanceSoundTweens drives it).
#pragma once

#include <cstdint>
#include <functional>

namespace velkora {

// Registers a tween from -> to over ms; setter receives each value
// (truncated toward zero), done runs once at the natural end. Returns its id.
int startSoundTween(int from, int to, uint32_t ms, std::function<void(int)> setter, std::function<void()> done);
// Stops the tween where it stands: no end value, no completion. Unknown ids
// are ignored.
void stopSoundTween(int id);
// Advances every sound tween to now (ms).
void advanceSoundTweens(uint32_t now);

}  // namespace velkora
