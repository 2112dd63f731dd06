/*
 * Turns a headless input script into a map from frame number to that frame's events, reading line
 * by line and stopping at the first bad line with a "line N: ..." message. "click" and "key" put
 * their release into a side map keyed by frame + 1. After all lines are read, those releases are
 * placed at the front of their frame's list. A finger map carries each touch finger's last
 * position to its "touch up". eventsAt reads one frame's list back, or a shared empty list.
 */
#include "app/input_timeline.h"

#include <cstdint>
#include <sstream>

namespace velkora {

namespace {

bool readInt(std::istringstream& in, int& out) { return static_cast<bool>(in >> out); }

}  // namespace

bool CInputTimeline::parse(const std::string& text, std::string& error) {
  // On failure the events of the lines before the bad one stay in events_.
  events_.clear();
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  // Starting at -1 lets frame 0 come first; equal frames pass, so one frame can take several
  // lines.
  int64_t previousFrame = -1;
  std::map<int64_t, std::vector<TimelineEvent>> releases;
  std::map<int, std::pair<int, int>> fingers;  // id -> last position, for "touch up"
  while (std::getline(lines, line)) {
    ++lineNumber;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    int64_t frame = 0;
    std::string command;
    // '#' is already cut off, so any word left here means the line lacks a leading frame number;
    // nothing left means a blank or comment line.
    if (!(in >> frame)) {
      std::string rest;
      if (std::istringstream(line) >> rest) {
        error = "line " + std::to_string(lineNumber) + ": a command starts with its frame number";
        return true;
      }
      continue;  // blank or comment
    }
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return true;
    };
    if (frame < 0) return fail("negative frame");
    // "click" and "key" release on the next frame, which must exist.
    if (frame == INT64_MAX) return fail("frame too large");
    if (frame < previousFrame) return fail("frames must ascend");
    previousFrame = frame;
    if (!(in >> command)) return fail("missing command");

    TimelineEvent event;
    // The frame's list is created before the command is checked.
    std::vector<TimelineEvent>& at = events_[frame];
    if (command == "move" || command == "click") {
      event.kind = TimelineEvent::Move;
      if (!readInt(in, event.x) || !readInt(in, event.y)) return fail(command + " needs X Y");
      at.push_back(event);
      if (command == "click") {
        // "10 click 5 6" gives frame 10: Move(5, 6), then Down 1; and frame 11: Up 1 ahead of its
        // own events.
        TimelineEvent press{TimelineEvent::Down, 0, 0, 1, {}};
        at.push_back(press);
        releases[frame + 1].push_back(TimelineEvent{TimelineEvent::Up, 0, 0, 1, {}});
      }
    } else if (command == "down" || command == "up") {
      event.kind = command == "down" ? TimelineEvent::Down : TimelineEvent::Up;
      if (!readInt(in, event.code) || (event.code != 1 && event.code != 2)) return fail(command + " needs button 1 or 2");
      at.push_back(event);
    } else if (command == "key" || command == "keydown" || command == "keyup") {
      event.kind = command == "keyup" ? TimelineEvent::KeyUp : TimelineEvent::KeyDown;
      if (!readInt(in, event.code) || event.code < 0 || event.code > 255) return fail(command + " needs a key code 0-255");
      at.push_back(event);
      if (command == "key") releases[frame + 1].push_back(TimelineEvent{TimelineEvent::KeyUp, 0, 0, event.code, {}});
    } else if (command == "wheel") {
      std::string direction;
      in >> direction;
      if (direction != "up" && direction != "down") return fail("wheel needs up or down");
      event.kind = TimelineEvent::Wheel;
      event.code = direction == "up" ? 1 : -1;
      at.push_back(event);
    } else if (command == "text" || command == "shot" || command == "vars") {
      std::string rest;
      // The rest of the line is taken whole, with inner spaces kept and ends trimmed; it can never
      // hold '#', which was cut off above.
      std::getline(in, rest);
      const size_t start = rest.find_first_not_of(" \t");
      rest = start == std::string::npos ? std::string() : rest.substr(start);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      if (rest.empty()) return fail(command + " needs an argument");
      event.kind = command == "text" ? TimelineEvent::Text : command == "shot" ? TimelineEvent::Shot : TimelineEvent::Vars;
      event.text = rest;
      at.push_back(event);
    } else if (command == "touch") {
      std::string action;
      in >> action;
      if (action != "down" && action != "move" && action != "up") return fail("touch needs down, move or up");
      event.kind = action == "down" ? TimelineEvent::TouchDown
                   : action == "move" ? TimelineEvent::TouchMove
                                      : TimelineEvent::TouchUp;
      if (!readInt(in, event.code)) return fail("touch " + action + " needs a finger id");
      if (action != "up") {
        if (!readInt(in, event.x) || !readInt(in, event.y)) return fail("touch " + action + " needs ID X Y");
        // Down and move record the position; an up for a finger never seen keeps x and y at 0.
        fingers[event.code] = {event.x, event.y};
      } else {
        // A finger lifts where it last was.
        const auto last = fingers.find(event.code);
        if (last != fingers.end()) {
          event.x = last->second.first;
          event.y = last->second.second;
        }
      }
      at.push_back(event);
    } else if (command == "compose") {
      // The caret is the last word; everything before it is the
      // composition, which may be empty.
      std::string rest;
      // "7 compose ab cd 2" gives the composition "ab cd" with caret 2 (stored in x); "7 compose
      // 0" gives an empty composition, which ends it.
      std::getline(in, rest);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      const size_t space = rest.find_last_of(" \t");
      if (space == std::string::npos) return fail("compose needs TEXT CURSOR");
      std::istringstream cursor(rest.substr(space + 1));
      if (!readInt(cursor, event.x) || event.x < 0) return fail("compose needs a caret 0 or above");
      rest.erase(space);
      const size_t start = rest.find_first_not_of(" \t");
      event.kind = TimelineEvent::Compose;
      event.text = start == std::string::npos ? std::string() : rest.substr(start);
      at.push_back(event);
    } else if (command == "close" || command == "quit") {
      event.kind = command == "close" ? TimelineEvent::Close : TimelineEvent::Quit;
      at.push_back(event);
    } else {
      return fail("unknown command " + command);
    }
  }
  // The map runs in ascending frames; a release can create a frame with no events of its own, so
  // lastFrame may be one past the last line's frame.
  for (auto& release : releases) {
    // A release expanded from the previous frame comes before what the
    // timeline itself says for this frame.
    auto& at = events_[release.first];
    at.insert(at.begin(), release.second.begin(), release.second.end());
  }
  return false;
}

const std::vector<TimelineEvent>& CInputTimeline::eventsAt(int64_t frame) const {
  static const std::vector<TimelineEvent> kNone;
  auto it = events_.find(frame);
  return it == events_.end() ? kNone : it->second;
}

}  // namespace velkora
