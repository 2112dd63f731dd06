// How many tags the engine has run in this process: a cheap sign that a
// frame may have changed what the display's dirty flags do not show (text
// printed into a message layer, pixels edited in place), for the stage's
// decision whether a frame needs drawing.
#pragma once

#include <cstdint>

namespace velkora {

// Every tag the engine executes (from scripts, events, Lua) counts once.
void countExecutedTag();
// The count so far; it only grows.
uint64_t executedTagCount();

}  // namespace velkora
