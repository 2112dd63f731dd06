// TagDescription: what a tag handler reads, kept beside the tag's
// registration in the tag table (tag_table.cpp) so that the scenario linter
// (velkora-check lint) and the generated reference pages (velkora-check
// reference) can never disagree with the engine.
//
// Each tag registered with a description lists every parameter its handler
// reads: the name, how the value is read (ParamType), whether the handler
// does nothing useful without it, the default an absent value stands for,
// and one line of meaning. A tag registered without a description (an empty
// one) is known to the linter only by name: its parameters are not checked.
//
// Adding a tag:  add("mytag", &V::tagMyTag, tag("one line of meaning", {
//                    req("id", T::kText, "the layer"),
//                    opt("time", T::kInt, "duration in ms", "0")}));
#pragma once

#include <string>
#include <vector>

namespace velkora {

// How the handler reads a parameter's value (after "$" expansion).
enum class ParamType {
  kText,      // any text
  kInt,       // the C library's integer reading
  kFloat,     // the C library's floating-point reading
  kFlag,      // false only for exactly "0"
  kScenario,  // a scenario file name (".iet" may be left out)
  kLabel,     // a label of the scenario named by "file" (the current file when absent)
  kImage,     // an image file (PNG, JPEG, PSD), as the surface manager opens it
  kSound,     // a sound file: extensions guessed, a name ending "_a" continues with "_b"
  kVideo,     // a video file
  kFont,      // a font face: a game font file, a pre-rendered font or an installed font
  kFile,      // any game file, read as it is
  kFunction,  // a Lua function name
};

// The name used in the reference pages ("int", "image file", ...).
const char* paramTypeName(ParamType type);
// Whether the value names a game file that must exist.
bool isFileParam(ParamType type);
// Whether the value is read as a number (kInt or kFloat).
bool isNumberParam(ParamType type);

struct TagParam {
  std::string name;
  ParamType type = ParamType::kText;
  bool required = false;
  std::string defaultText;  // what an absent parameter means ("" = nothing to say)
  std::string meaning;      // one line
};

// Families of parameters read by shared helpers, named here once.
enum TagParamFamily : unsigned {
  kLayerProperties = 1u << 0,  // left, top, alpha, ... (display properties)
  kFontProperties = 1u << 1,   // face, size, color, ... (the message layer's font record)
  // file / label / call / handler of an event action; with "handler", every
  // other parameter is handed to the Lua function, so any name is accepted.
  kEventAction = 1u << 2,
  kAnyParams = 1u << 3,  // the handler accepts any parameter (macro-like)
};

struct TagDescription {
  std::string meaning;
  std::vector<TagParam> params;
  unsigned families = 0;  // TagParamFamily bits

  bool empty() const { return meaning.empty() && params.empty() && families == 0; }
  // The parameter of that name in params or in one of the families; null
  // when the tag does not read it.
  const TagParam* find(const std::string& name) const;
};

// The parameters of each family, in reference order.
const std::vector<TagParam>& tagParamFamily(TagParamFamily family);

}  // namespace velkora
