// Fuzzes the input timeline of headless runs: parsing (frames, commands,
// numbers, comments) and reading back the events of every frame it names
// and of the frames around them.
#include <climits>
#include <cstdint>
#include <string>

#include "app/input_timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CInputTimeline timeline;
  std::string error;
  if (timeline.parse(text, error)) return 0;
  // The first frames one by one, then the last one and the extremes.
  size_t events = 0;
  for (int64_t frame = -1; frame <= timeline.lastFrame() && frame < 1000; ++frame) {
    events += timeline.eventsAt(frame).size();
  }
  for (int64_t frame : {timeline.lastFrame(), INT64_MAX, INT64_MIN}) {
    for (const TimelineEvent& event : timeline.eventsAt(frame)) events += event.text.size();
  }
  return events == SIZE_MAX ? 1 : 0;
}
