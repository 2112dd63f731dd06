// The input timeline of headless runs: one command per line,
// "FRAME COMMAND ARGS", frames ascending, "#" starts a comment.
//
// Commands: move X Y, down B, up B, click X Y, key VK, keydown VK, keyup VK,
// wheel up|down, text UTF8, touch down ID X Y, touch move ID X Y, touch up
// ID, compose TEXT CURSOR (an input-method composition; empty TEXT ends it),
// shot PATH, vars PATH, close, quit. "click" and "key" expand into a press at
// FRAME and a release at FRAME + 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkora {

struct TimelineEvent {
  enum Kind { Move, Down, Up, KeyDown, KeyUp, Wheel, Text, Shot, Vars, Close, Quit, TouchDown, TouchMove, TouchUp, Compose };
  Kind kind = Quit;
  int x = 0, y = 0;   // Move: window pixels
  int code = 0;       // Down/Up: mouse button 1 or 2; KeyDown/KeyUp: virtual key; Wheel: +1 up, -1 down;
                      // Touch*: the finger's id (x, y its position; TouchUp keeps the last one)
  std::string text;   // Text: typed UTF-8; Shot/Vars: output path; Compose: the composition
  // Compose: the caret's place in the composition, in characters (in x).
};

class CInputTimeline {
 public:
  // Parses a timeline. Returns true on failure and fills error with
  // "line N: ..." for the first bad line.
  bool parse(const std::string& text, std::string& error);

  // The events of one frame: releases expanded from the previous frame's
  // "click" and "key" first, then the frame's own events in file order.
  const std::vector<TimelineEvent>& eventsAt(int64_t frame) const;
  int64_t lastFrame() const { return events_.empty() ? -1 : events_.rbegin()->first; }
  bool empty() const { return events_.empty(); }

 private:
  std::map<int64_t, std::vector<TimelineEvent>> events_;
};

}  // namespace velkora
