/*
 * Parses layer tag parameters into display node settings: decimal numbers, comma lists, a
 * hexadecimal colour and layer mode names. applyDisplayProperties reads each key present in a
 * block and calls the matching setter. It scales alpha and scale values on the way, and skips
 * clips and modes that fail to parse.
 */
#include "display/layer_properties.h"

#include <cstdlib>
#include <vector>

#include "variables/tag_text.h"

namespace velkora {

namespace {

// An item that starts with a decimal number, read as the C library reads it.
bool readNumber(const std::string& item, float& out) {
  const char* start = item.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod skips leading spaces and stops at the first unusable character, so "12px" gives 12
  // while "px" reads nothing and fails.
  if (end == start) return false;
  out = static_cast<float>(value);
  return true;
}

bool readFour(const std::vector<std::string>& items, float v[4]) {
  if (items.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (!readNumber(items[i], v[i])) return false;
  }
  return true;
}

std::vector<std::string> splitPlain(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // At the last item comma is npos, and the length runs to the end of the text: "1,2,,4" gives
    // "1", "2", "", "4", and an empty text gives one empty item.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

int layerModeByName(const std::string& name) {
  if (name == "normal") return kLayerModeNormal;
  if (name == "add") return kLayerModeAdd;
  if (name == "multiply") return kLayerModeMultiply;
  if (name == "screen") return kLayerModeScreen;
  return -1;
}

bool parseClip(const std::string& text, TRect<float>& out) {
  float v[4];
  // The result is inverted: true means failure, and out stays as it was.
  if (!readFour(splitPlain(text), v)) return true;
  out = TRect<float>::fromSize(v[0], v[1], v[2], v[3]);
  return false;
}

bool parseDragArea(const std::string& text, int charset, TRect<float>& out) {
  float v[4];
  if (!readFour(splitList(text, ",", "\\", charset), v)) return true;
  // Unlike the clip, these four numbers are edges, so "0,0,30,100" spans left 0 to right 30.
  out = TRect<float>::fromEdges(v[0], v[1], v[2], v[3]);
  return false;
}

uint32_t parseHex(const std::string& text) {
  // strtoull in base 16 accepts an optional 0x, and text without hex digits gives 0.
  return static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 16) & 0xFFFFFFFFull);
}

void applyDisplayProperties(IDisplayObject& target, const CScriptBlock& block) {
  const auto number = [&](const char* key) { return static_cast<float>(block.getFloat(key)); };
  if (block.has("left")) target.setLeft(number("left"));
  if (block.has("top")) target.setTop(number("top"));
  // Alpha 128 becomes about 0.502, and an xscale of 150 below becomes 1.5.
  if (block.has("alpha")) target.setAlpha(number("alpha") / 255.0f);
  if (block.has("anchorx")) target.setAnchorX(number("anchorx"));
  if (block.has("anchory")) target.setAnchorY(number("anchory"));
  if (block.has("xscale")) target.setXScale(number("xscale") / 100.0f);
  if (block.has("yscale")) target.setYScale(number("yscale") / 100.0f);
  if (block.has("rotate")) target.setRotate(number("rotate"));
  if (block.has("reversex")) target.setReverseX(block.getBool("reversex"));
  if (block.has("reversey")) target.setReverseY(block.getBool("reversey"));
  if (block.has("clip")) {
    TRect<float> clip;
    // Applied only on success, following parseClip's inverted result.
    if (!parseClip(block.get("clip"), clip)) target.setClip(clip);
  }
  if (block.has("layermode")) {
    const int mode = layerModeByName(block.get("layermode"));
    if (mode >= 0) target.setLayerMode(mode);
  }
  if (block.has("negative")) target.setNegative(block.getBool("negative"));
  if (block.has("grayscale")) target.setGrayscale(block.getBool("grayscale"));
  if (block.has("colormultiply")) target.setColorMultiply(parseHex(block.get("colormultiply")));
  if (block.has("visible")) target.setVisible(block.getBool("visible"));
}

}  // namespace velkora
