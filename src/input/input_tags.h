// The input tags' logic, called by the engine's tag handlers with the
// "$"-expanded block:
//
//   [keyconfig role=0 keys=1,13,137]   runKeyConfigTag(keyConfig, block, report);
//   [mouse left=100 top=50 hide=1 autohide=3000]
//                                      runMouseTag(block, input, cursor, now);
//
// report receives a level-1 tag message in UTF-8; the handler passes it on to
// the engine's tag message function. Neither tag makes the script wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "input/input.h"
#include "input/key_config.h"
#include "input/mouse_cursor.h"
#include "script/script_block.h"

namespace velkora {

using InputTagReport = std::function<void(const std::string& utf8Message)>;

// role (required): the role whose keys are replaced; keys: comma-separated
// key codes (136/137 for the wheel). Without keys the role is left empty.
void runKeyConfigTag(CKeyConfig& config, const CScriptBlock& block, const InputTagReport& report);

// left and top (both needed): move the pointer to that scene position;
// hide: any value but "0" hides the pointer, "0" shows it; autohide: idle
// milliseconds before the pointer hides, 0 turns that off. now in ms.
void runMouseTag(const CScriptBlock& block, CInput& input, CMouseCursor& cursor, int64_t now);

}  // namespace velkora
