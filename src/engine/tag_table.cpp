/*
 * Builds, once per process, the table that maps each tag name to its CVelkora handler member and,
 * for most tags, to a description of the parameters that handler reads, and answers lookups by
 * name. The local helpers opt, req and tag build the descriptions, tagParamFamily supplies the
 * parameter lists shared by several tags, and TagDescription::find searches a tag's own list
 * before the families whose bits it sets. The constructor registers every tag through add, which
 * keeps the first registration of a name and records names in registration order. tagTable()
 * creates the single instance on first use, so lookups never see a half-built table.
 */
#include "engine/tag_table.h"

namespace velkora {

namespace {

using T = ParamType;

// Builds an optional parameter. Callers pass the meaning before the default, while TagParam
// declares defaultText before meaning, so the brace list reorders them; swapping the two arguments
// at a call site would swap the texts silently. An omitted default stays empty, which means there
// is nothing to say about an absent value.
TagParam opt(std::string name, ParamType type, std::string meaning, std::string defaultText = std::string()) {
  return TagParam{std::move(name), type, false, std::move(defaultText), std::move(meaning)};
}

// Builds a required parameter; it never carries a default text, since an absent value is an error
// rather than a fallback.
TagParam req(std::string name, ParamType type, std::string meaning) {
  return TagParam{std::move(name), type, true, std::string(), std::move(meaning)};
}

// Wraps one line of meaning, the tag's own parameters and its TagParamFamily bits. A call with an
// empty meaning, no parameters and no bits yields an empty description, which add does not store.
TagDescription tag(std::string meaning, std::vector<TagParam> params = {}, unsigned families = 0) {
  return TagDescription{std::move(meaning), std::move(params), families};
}

}  // namespace

// The parameters that shared helpers read for several tags: the display
// properties (layer_properties.cpp), the font record (font_property.cpp) and
// the action of an event (CVelkora::fireEvent).
const std::vector<TagParam>& tagParamFamily(TagParamFamily family) {
  // Function-local statics are built on the first call, with initialisation the language makes
  // thread-safe, and live until the program ends. That lets callers hold the returned reference
  // for good, including the pointers that TagDescription::find returns into these vectors.
  static const std::vector<TagParam> kLayer = {
      opt("left", T::kFloat, "x in pixels"),
      opt("top", T::kFloat, "y in pixels"),
      opt("alpha", T::kFloat, "opacity 0-255"),
      opt("anchorx", T::kFloat, "x of the rotation and scaling centre"),
      opt("anchory", T::kFloat, "y of the rotation and scaling centre"),
      opt("xscale", T::kFloat, "horizontal scale in percent"),
      opt("yscale", T::kFloat, "vertical scale in percent"),
      opt("rotate", T::kFloat, "rotation in degrees"),
      opt("reversex", T::kFlag, "mirror horizontally"),
      opt("reversey", T::kFlag, "mirror vertically"),
      opt("clip", T::kText, "x,y,width,height of the shown part"),
      opt("layermode", T::kText, "normal, add, multiply or screen"),
      opt("negative", T::kFlag, "invert the colours"),
      opt("grayscale", T::kFlag, "draw in grey"),
      opt("colormultiply", T::kText, "multiply the colours by 0xRRGGBB"),
      opt("visible", T::kFlag, "shown"),
  };
  // Several names here (left, top, alpha, xscale, yscale, rotate, layermode, visible) also appear
  // in kLayer with other meanings. A tag with both family bits gets the kLayer entry for them,
  // because find searches kLayerProperties first.
  static const std::vector<TagParam> kFont = {
      opt("left", T::kFloat, "x of the text area"),
      opt("top", T::kFloat, "y of the text area"),
      opt("width", T::kFloat, "width of the text area"),
      opt("height", T::kFloat, "height of the text area"),
      opt("entireanchorx", T::kFloat, "x of the whole text's transform centre"),
      opt("entireanchory", T::kFloat, "y of the whole text's transform centre"),
      opt("anchorcenter", T::kFlag, "each character turns about its centre"),
      opt("entirealpha", T::kFloat, "opacity of the whole text 0-255"),
      opt("entirexscale", T::kFloat, "horizontal scale of the whole text in percent"),
      opt("entireyscale", T::kFloat, "vertical scale of the whole text in percent"),
      opt("entirerotate", T::kFloat, "rotation of the whole text in degrees"),
      opt("layermode", T::kText, "normal, add, multiply or screen"),
      opt("visible", T::kFlag, "shown"),
      opt("alpha", T::kFloat, "opacity of each character 0-255"),
      opt("xscale", T::kFloat, "horizontal scale of each character in percent"),
      opt("yscale", T::kFloat, "vertical scale of each character in percent"),
      opt("rotate", T::kFloat, "rotation of each character in degrees"),
      opt("face", T::kFont, "the font face"),
      opt("rubyface", T::kFont, "the ruby font face"),
      opt("size", T::kInt, "character size in pixels"),
      opt("rubysize", T::kInt, "ruby size in pixels"),
      opt("spacetop", T::kFloat, "space above a line"),
      opt("spacemiddle", T::kFloat, "space between ruby and text"),
      opt("spacebottom", T::kFloat, "space below a line"),
      opt("kerning", T::kFloat, "extra space between characters"),
      opt("rubykerning", T::kFloat, "extra space between ruby characters"),
      opt("color", T::kText, "text colour 0xRRGGBB"),
      opt("shadowcolor", T::kText, "shadow colour 0xRRGGBB"),
      opt("outlinecolor", T::kText, "outline colour 0xRRGGBB"),
      opt("align", T::kText, "left, center, right or equalize"),
      opt("style", T::kText, "single, shadow, outline, bold, italic, underline, strikeout (comma-separated)"),
      opt("vertical", T::kFlag, "vertical writing"),
      opt("hung", T::kFlag, "hanging punctuation"),
  };
  // The defaults describe what an absent value stands for: no file means the current scenario, and
  // no label means the start of the file.
  static const std::vector<TagParam> kEvent = {
      opt("file", T::kScenario, "the scenario file to go to", "the current file"),
      opt("label", T::kLabel, "the label to go to", "the start of the file"),
      opt("call", T::kFlag, "call the label instead of jumping there", "off"),
      opt("handler", T::kFunction, "a Lua function to call (it gets every parameter of the tag)"),
  };
  // Returned for kAnyParams and for any value that is not exactly one of the three listed bits. A
  // combined mask such as kLayerProperties | kFontProperties matches no case and yields this empty
  // list, so callers must pass one bit at a time.
  static const std::vector<TagParam> kNone;
  switch (family) {
    case kLayerProperties:
      return kLayer;
    case kFontProperties:
      return kFont;
    case kEventAction:
      return kEvent;
    default:
      return kNone;
  }
}

// Maps each ParamType to the word the reference pages print. The switch covers every enumerator,
// so reaching the return after it takes a value outside the enum, for instance one cast from an
// integer; that falls back to "text".
const char* paramTypeName(ParamType type) {
  switch (type) {
    case T::kText:
      return "text";
    case T::kInt:
      return "int";
    case T::kFloat:
      return "number";
    case T::kFlag:
      return "flag";
    case T::kScenario:
      return "scenario file";
    case T::kLabel:
      return "label";
    case T::kImage:
      return "image file";
    case T::kSound:
      return "sound file";
    case T::kVideo:
      return "video file";
    case T::kFont:
      return "font";
    case T::kFile:
      return "file";
    case T::kFunction:
      return "Lua function";
  }
  return "text";
}

// Only scenario, image, sound, video and plain file values count as game files that must exist.
// kLabel, kFont and kFunction are excluded, and kFont in particular may also name an installed
// font.
bool isFileParam(ParamType type) {
  return type == T::kScenario || type == T::kImage || type == T::kSound || type == T::kVideo || type == T::kFile;
}

// Both integer and floating-point values count; kFlag does not, although it is read by comparing
// against "0".
bool isNumberParam(ParamType type) { return type == T::kInt || type == T::kFloat; }

// Own parameters are searched first, so a tag's own entry overrides a family entry of the same
// name. Families follow in the fixed order layer, font, event. For example lyprop lists id,
// clickablethreshold and others and sets kLayerProperties: find("alpha") returns the family entry
// "opacity 0-255", while find("face") returns null. kAnyParams is never searched, so for tags like
// statusbar find still returns null for every name, and callers have to test that bit themselves.
const TagParam* TagDescription::find(const std::string& name) const {
  for (const TagParam& param : params) {
    if (param.name == name) return &param;
  }
  for (TagParamFamily family : {kLayerProperties, kFontProperties, kEventAction}) {
    if ((families & family) == 0) continue;
    for (const TagParam& param : tagParamFamily(family)) {
      if (param.name == name) return &param;
    }
  }
  return nullptr;
}

// Registers every tag. The order of the add calls is the order names_ keeps. Tags added without a
// description (goto, autosave, save, load, unison, backloglayer, writebacklog, backlog, httpget,
// httppost) are known by name only, and their parameters go unchecked.
CTagTable::CTagTable() {
  using V = CVelkora;
  // The goto tag's name comes from a shared constant rather than a literal, and it is registered
  // without a description.
  add(kGotoTagName, &V::tagGoto);
  // The data value packs a whole tag into one text, so only data itself is described. The
  // parameters of the tag it names are not checked here.
  add("tag", &V::tagTag,
      tag("run the tag written in data",
          {req("data", T::kText,
               "the tag name, then alternating parameter names and values, separated by \",\" (\"\\\" escapes)")}));
  add("stop", &V::tagStop, tag("show the click-wait glyph and stop until an event moves the script"));
  add("jump", &V::tagJump,
      tag("go to a label", {opt("file", T::kScenario, "the scenario file", "the current file"),
                            opt("label", T::kLabel, "the label", "the start of the file")}));
  add("call", &V::tagCall,
      tag("call a label as a subroutine; return comes back after this tag",
          {opt("file", T::kScenario, "the scenario file", "the current file"),
           opt("label", T::kLabel, "the label", "the start of the file")}));
  // With an empty call stack, return ends the game instead of failing, as the description records.
  add("return", &V::tagReturn, tag("return from a call, a macro or an event; with nothing to return to, end the game"));
  add("exit", &V::tagExit, tag("end the game (the exit save is written)"));
  add("lua", &V::tagLua,
      tag("Lua code, run when the file is loaded ([lua] ... [/lua])",
          {opt("script", T::kText, "the code (set by the parser)")}));
  add("calllua", &V::tagCallLua,
      tag("call a Lua function with the tag's parameters",
          {req("function", T::kFunction, "the global function to call")}, kAnyParams));
  // The module is plain text rather than a file parameter, so a missing library is not reported as
  // a missing game file.
  add("callnative", &V::tagCallNative,
      tag("call a function of a native library: const char* f(const char*)",
          {req("module", T::kText, "the library file"), req("method", T::kText, "the exported function"),
           opt("param", T::kText, "the text handed to the function"),
           opt("result", T::kText, "the variable that receives the returned text")}));
  add("debug", &V::tagDebug,
      tag("debug output settings", {opt("mode", T::kInt, "0 off, 1 console, 2 debugger link"),
                                    opt("level", T::kInt, "1 errors, 2 warnings, 3 trace"),
                                    opt("server", T::kText, "the debug server setting")}));
  add("debugprint", &V::tagDebugPrint,
      tag("write a line to the debug log",
          {opt("data", T::kText, "the text"), opt("level", T::kInt, "the log level", "0")}));
  add("debugreload", &V::tagDebugReload,
      tag("reload every scenario file, keeping the positions", {opt("dialog", T::kFlag, "show a notice box", "on")}));
  add("dialog", &V::tagDialog,
      tag("a message box over the game; the script waits for the answer",
          {opt("title", T::kText, "the caption"), opt("message", T::kText, "the message (lines by newline)"),
           opt("varname", T::kText, "receives 1 (OK) or 0 (Cancel); absent: only OK"),
           opt("textfield", T::kText, "a variable edited in an input line"),
           opt("textfieldsize", T::kInt, "the most characters the input line keeps")}));
  add("caption", &V::tagCaption, tag("set the window title", {req("data", T::kText, "the title")}));
  // The handler ignores everything it receives, and kAnyParams lets old scripts pass any
  // parameters without them being flagged.
  add("statusbar", &V::tagNothing, tag("does nothing (kept for old scripts)", {}, kAnyParams));
  add("openbrowser", &V::tagOpenBrowser,
      tag("open a URL with the desktop's browser", {req("url", T::kText, "the URL")}));
  add("keyconfig", &V::tagKeyConfig,
      tag("map a key role to keys",
          {req("role", T::kInt, "the role number (0-16)"), opt("keys", T::kText, "comma-separated key codes")}));
  add("mouse", &V::tagMouse,
      tag("move, hide or auto-hide the mouse cursor",
          {opt("left", T::kFloat, "x to move the cursor to (with top)"),
           opt("top", T::kFloat, "y to move the cursor to (with left)"), opt("hide", T::kFlag, "hide the cursor"),
           opt("autohide", T::kInt, "hide the cursor after this many ms without movement")}));
  add("rclick", &V::tagRClick,
      tag("right-click settings", {opt("allow", T::kFlag, "right-click allowed", "on"),
                                   opt("file", T::kScenario, "the right-click script", "rclick.iet")}));
  add("avoid", &V::tagAvoid,
      tag("avoid-mode (boss key) settings",
          {opt("file", T::kImage, "the picture shown in avoid mode; empty disables the avoid keys"),
           opt("windowbutton", T::kInt,
               "window buttons in avoid mode: 0 ignored, 1 normal, 2 leave avoid mode first")}));
  // These four tags have handlers but no description, so only their names are known to the table.
  add("autosave", &V::tagAutoSave);
  add("save", &V::tagSave);
  add("load", &V::tagLoad);
  add("unison", &V::tagUnison);
  add("reset", &V::tagReset, tag("restart the engine, keeping volumes, saved data and system variables"));
  add("slider", &V::tagSlider,
      tag("a slider over the game whose knob sets an integer variable",
          {req("id", T::kText, "the widget id (replaces one with that id)"), opt("x", T::kFloat, "left of the track", "0"),
           opt("y", T::kFloat, "top of the track", "0"), opt("width", T::kInt, "present: horizontal"),
           opt("height", T::kInt, "present (without width): vertical"),
           req("background_path", T::kImage, "the track image"), req("controller_path", T::kImage, "the knob image"),
           req("var_min", T::kInt, "the value at the start of the track"),
           req("var_max", T::kInt, "the value at the end of the track"),
           req("var_name", T::kText, "the integer variable the knob sets")}));
  add("uidel", &V::tagUidel, tag("remove a UI widget", {req("id", T::kText, "the widget id")}));
  // The tag name is the single character "@", which the script writes as [@].
  add("@", &V::tagClickWait, tag("click wait: show the click-wait glyph and wait for a click"));
  add("wait", &V::tagWait,
      tag("wait for a time, a sound, a video or the text display",
          {opt("time", T::kInt, "milliseconds to wait (with se: after that sound started)"),
           opt("input", T::kInt, "1: a click ends the wait; 2: as 1, and no wait while skipping", "0"),
           opt("se", T::kText, "wait for the sound of this sound-effect channel"),
           opt("video", T::kText, "wait until this video ends"),
           opt("scenario", T::kInt, "1: until the text is shown; 2: its second completion state")}));
  // Each text line of a script arrives as one print tag carrying the text in data.
  add("print", &V::tagPrint,
      tag("show text in the current message layer (every text line is one)", {req("data", T::kText, "the text")}));
  add("rt", &V::tagRt, tag("line break", {opt("omitblankline", T::kFlag, "no break at the start of a line", "off")}));
  add("rp", &V::tagRp,
      tag("end of page: write it to the backlog and clear the message layer",
          {opt("backlog", T::kFlag, "write the page to the backlog", "the writebacklog setting")}));
  add("scein", &V::tagScein, tag("play the show steps on the whole page"));
  // Registered with the same handler member as scein. Only the description, which names the hide
  // steps, differs in this table.
  add("sceout", &V::tagScein, tag("play the hide steps on the whole page"));
  add("fontdefault", &V::tagFontDefault, tag("change the default font record", {}, kFontProperties));
  add("fontinit", &V::tagFontInit, tag("reset the current message layer's font to the default record"));
  add("font", &V::tagFont,
      tag("change the current font record and push it on the font stack",
          {opt("stack", T::kFlag, "push (off: replace the top)", "on")}, kFontProperties));
  add("/font", &V::tagFontEnd, tag("pop the font stack"));
  add("scetween", &V::tagScetween,
      tag("define a text show or hide step",
          {opt("mode", T::kText, "\"add\" or \"init\""), opt("type", T::kText, "\"in\" (show) or \"out\" (hide)"),
           opt("param", T::kText, "alpha, left, top, xscale, yscale or rotate"),
           opt("diff", T::kFloat, "the starting offset from the final value"), opt("time", T::kInt, "duration in ms"),
           opt("msec", T::kInt, "duration in ms when time is absent"),
           opt("delay", T::kInt, "delay between characters in ms"), opt("ease", T::kText, "the easing curve"),
           opt("randomdelay", T::kFlag, "characters start in random order", "off")}));
  add("prohibit", &V::tagProhibit,
      tag("set the line-breaking (kinsoku) character sets",
          {opt("head", T::kText, "characters never at the start of a line", "the default set"),
           opt("foot", T::kText, "characters never at the end of a line", "the default set")}));
  add("indent", &V::tagIndent,
      tag("indentation pairs (such as brackets)",
          {opt("pair", T::kText, "pairs of opening and closing characters"), opt("nest", T::kFlag, "pairs nest", "off"),
           opt("range", T::kInt, "how many characters may indent", "0")}));
  add("wordparts", &V::tagWordParts,
      tag("characters that belong to words (not broken apart)", {opt("parts", T::kText, "the characters")}));
  add("ruby", &V::tagRuby,
      tag("start a ruby group: the base text follows, [/ruby] ends it", {req("text", T::kText, "the ruby text")}));
  add("/ruby", &V::tagRubyEnd, tag("end the ruby group"));
  // The link's target comes entirely from the event-action family (file, label, call, handler);
  // the tag lists no parameters of its own.
  add("link", &V::tagLink, tag("start a clickable link in the text; [/link] ends it", {}, kEventAction));
  add("/link", &V::tagLinkEnd, tag("end the link"));
  // linkreset and linkenable share both handler and description, so the two names behave alike.
  add("linkreset", &V::tagLinkEnable, tag("enable every link of the current message layer"));
  add("linkenable", &V::tagLinkEnable, tag("enable every link of the current message layer"));
  add("linkdisable", &V::tagLinkDisable, tag("disable every link of the current message layer"));
  // An absent id means a new random name, so each chgmsg without id selects a different, new
  // message layer.
  add("chgmsg", &V::tagChgmsg,
      tag("select the current message layer",
          {opt("id", T::kText, "the layer", "a new random name"),
           opt("stack", T::kFlag, "remember the previous layer for [/chgmsg]", "on"),
           opt("layered", T::kFlag, "the text is a layer in the tree")}));
  add("/chgmsg", &V::tagChgmsgEnd, tag("return to the message layer saved by the last chgmsg"));
  add("backloglayer", &V::tagBacklogLayer);
  add("writebacklog", &V::tagWriteBacklog);
  add("glyph", &V::tagGlyph,
      tag("set the click-wait glyph of the current message layer",
          {opt("layer", T::kText, "the glyph layer", "none"), opt("left", T::kInt, "x offset"),
           opt("top", T::kInt, "y offset"), opt("rplayer", T::kText, "the page-end glyph layer", "the same as layer"),
           opt("rpleft", T::kInt, "x offset of the page-end glyph"),
           opt("rptop", T::kInt, "y offset of the page-end glyph"),
           opt("homing", T::kFlag, "the glyph follows the end of the text")}));
  add("ime", &V::tagIme,
      tag("let the player type text; the script waits for Enter",
          {opt("type", T::kText, "\"field\": a text box over the game; otherwise typing into the message layer"),
           opt("left", T::kInt, "the field's x"), opt("top", T::kInt, "the field's y"),
           opt("width", T::kInt, "the field's width"), opt("height", T::kInt, "the field's height"),
           opt("default", T::kText, "the initial text"),
           opt("varname", T::kText, "a variable that follows the text as it changes")}));
  add("automode", &V::tagAutoMode,
      tag("auto-mode settings", {opt("layer", T::kText, "indicator layer shown during auto mode"),
                                 opt("stopbyclick", T::kFlag, "a click stops auto mode"),
                                 opt("stopbystop", T::kFlag, "[stop] ends auto mode"),
                                 opt("syncse", T::kText, "comma-separated sound-effect channels auto mode waits for"),
                                 opt("allow", T::kFlag, "auto mode allowed", "on")}));
  add("skip", &V::tagSkip,
      tag("skip settings", {opt("allow", T::kFlag, "skipping allowed", "on"),
                            opt("unread", T::kFlag, "command skip also runs through unread text")}));
  add("alreadyread", &V::tagAlreadyRead, tag("already-read tracking", {opt("mode", T::kFlag, "tracking on", "on")}));
  add("hide", &V::tagHide,
      tag("hide-mode settings", {opt("allow", T::kFlag, "hiding allowed", "on"),
                                 opt("window", T::kText, "comma-separated layers that hiding hides")}));
  add("backlog", &V::tagBacklog);
  add("exec", &V::tagExec,
      tag("perform a system action",
          {req("command", T::kText, "rclick, automode, skip, hide, backlog, fullscreen or minimize"),
           opt("mode", T::kFlag, "on or off for automode and skip", "on (skip: toggle)")}));
  add("lyc", &V::tagLyc,
      tag("create a layer from an image or a plain colour",
          {req("id", T::kText, "the layer path"), opt("file", T::kImage, "the image"),
           opt("width", T::kInt, "width of a colour layer"), opt("height", T::kInt, "height of a colour layer"),
           opt("color", T::kText, "fill colour 0xAARRGGBB of a colour layer"),
           opt("mask", T::kImage, "a mask image of the same size")}));
  add("lydel", &V::tagLydel, tag("remove a layer and its children", {req("id", T::kText, "the layer path")}));
  add("lyrename", &V::tagLyrename,
      tag("move a layer to another path",
          {req("id", T::kText, "the layer path"), req("to", T::kText, "the new path")}));
  // The tag's own list covers the interaction settings, and kLayerProperties adds the display
  // properties, so any of them may be changed in the same tag.
  add("lyprop", &V::tagLyprop,
      tag("change the properties of a layer",
          {req("id", T::kText, "the layer path"),
           opt("clickablethreshold", T::kInt, "minimum alpha (0-255) that counts as a hit"),
           opt("draggable", T::kFlag, "the layer can be dragged"),
           opt("dragarea", T::kText, "left,top,right,bottom bounding a drag"),
           opt("intermediate_render", T::kInt,
               "draw the group into its own image first (0 off, 1 with alpha, 2 without)"),
           opt("intermediate_render_mask", T::kImage, "mask of that image")},
          kLayerProperties));
  // type takes the same six kind names that the seton/delon loop below registers one by one.
  add("lyevent", &V::tagLyevent,
      tag("set up, remove, enable or disable a pointer event of a layer",
          {req("id", T::kText, "the layer path"),
           req("type", T::kText, "click, rollover, rollout, dragin, drag or dragout"),
           req("mode", T::kText, "init, reset, enable or disable"),
           opt("penetration", T::kFlag, "the event also reaches layers below", "off")},
          kEventAction));
  add("lydrag", &V::tagLydrag, tag("make a layer follow the pointer", {req("id", T::kText, "the layer path")}));
  add("lyedit", &V::tagLyedit,
      tag("pixel operation on a layer's image",
          {req("id", T::kText, "the layer path"), req("mode", T::kText, "the operation"),
           opt("color", T::kText, "colour 0xAARRGGBB"), opt("file", T::kImage, "image used by the operation"),
           opt("left", T::kInt, "x"), opt("top", T::kInt, "y")}));
  add("lysave", &V::tagLysave,
      tag("save a layer's image as PNG in the save folder",
          {req("id", T::kText, "the layer path"),
           req("file", T::kText, "the file to write (\".png\" added when missing)")}));
  // The event-action family lets a tween name a script target, in addition to its own timing and
  // looping parameters.
  add("lytween", &V::tagLytween,
      tag("animate a layer property",
          {req("id", T::kText, "the layer path"),
           req("param", T::kText, "alpha, xscale, yscale, left, top, rotate ..."),
           opt("from", T::kFloat, "start value"), opt("to", T::kFloat, "end value"),
           opt("time", T::kInt, "duration in ms"), opt("msec", T::kInt, "duration in ms when time is absent"),
           opt("ease", T::kText, "the easing curve", "linear"),
           opt("delay", T::kInt, "delay before the start in ms", "0"),
           opt("loop", T::kInt, "repeat from the start this many times (-1 forever)"),
           opt("repeat", T::kInt, "the same as loop"),
           opt("yoyo", T::kInt, "go back and forth this many times (-1 forever)"),
           opt("loopdelay", T::kInt, "pause between passes in ms", "0"),
           opt("sync", T::kFlag, "the script waits for the end", "off"),
           opt("delete", T::kFlag, "remove the layer at the end", "off")},
          kEventAction));
  add("lytweendel", &V::tagLytweendel, tag("stop the tweens of a layer", {req("id", T::kText, "the layer path")}));
  add("tweenset", &V::tagTweenSet, tag("start a group of tweens that run together"));
  add("/tweenset", &V::tagTweenSetEnd, tag("end the tween group"));
  add("anime", &V::tagAnime,
      tag("build a frame animation layer",
          {req("id", T::kText, "the layer path"), req("mode", T::kText, "init, add or end"),
           opt("file", T::kImage, "the frame image"), opt("mask", T::kImage, "the frame's mask"),
           opt("time", T::kInt, "the frame's start in ms"), opt("loop", T::kInt, "how many times to play (end)")},
          kLayerProperties));
  // Removing an animation layer uses the same handler member as lydel.
  add("animedel", &V::tagLydel, tag("remove an animation layer", {req("id", T::kText, "the layer path")}));
  // Layer events live on the layers; engine-wide events are the engine's
  // own slots.
  const std::pair<const char*, const char*> kLayerEvents[] = {
      {"click", "the layer is clicked"},          {"rollover", "the pointer enters the layer"},
      {"rollout", "the pointer leaves the layer"}, {"dragin", "a drag of the layer starts"},
      {"drag", "the layer is dragged"},            {"dragout", "a drag of the layer ends"}};
  // Registers two tags per layer event kind by prefixing the kind: "seton" + "click" gives
  // setonclick, with id, penetration and the event action, and "delon" + "click" gives delonclick,
  // with id only. Only click and rollover take penetration, the two kinds that share a per-frame
  // taken mark in CLayerEvents. Six kinds yield twelve tags, all sharing tagSetOnLayerEvent or
  // tagDelOnLayerEvent.
  for (const auto& [kind, when] : kLayerEvents) {
    std::vector<TagParam> params = {req("id", T::kText, "the layer path")};
    // kind is a const char*, so it is wrapped in std::string to compare text; comparing the raw
    // pointers with == would compare addresses.
    if (std::string(kind) == "click" || std::string(kind) == "rollover") {
      params.push_back(opt("penetration", T::kFlag, "the event also reaches layers below", "off"));
    }
    add(std::string("seton") + kind, &V::tagSetOnLayerEvent,
        tag(std::string("event: ") + when, params, kEventAction));
    add(std::string("delon") + kind, &V::tagDelOnLayerEvent,
        tag(std::string("remove the event set by seton") + kind, {req("id", T::kText, "the layer path")}));
  }
  // Engine-wide events go through tagSetOnEngineEvent and tagDelOnEngineEvent, not through the
  // layer handlers above.
  const std::pair<const char*, const char*> kEngineEvents[] = {
      {"push", "a key is decided (pressed and released; with keyrepeat: pushed, repeating)"},
      {"automodein", "auto mode starts"},
      {"automodeout", "auto mode ends"},
      {"commandskipin", "skip mode starts"},
      {"commandskipout", "skip mode ends"},
      {"controlskipin", "skipping while the skip key is held starts"},
      {"controlskipout", "skipping while the skip key is held ends"},
      {"hidein", "the message layers are hidden"},
      {"hideout", "the message layers are shown again"},
      {"backlogin", "the backlog opens"},
      {"backlogout", "the backlog closes"},
      {"windowbutton", "a window button (such as close) is pressed"},
      {"dirchg", "the screen direction changes"}};
  // As above, every kind gets a seton and a delon tag. Most kinds take no parameters of their own,
  // only the event action on the seton side.
  for (const auto& [kind, when] : kEngineEvents) {
    std::vector<TagParam> params;
    // push needs the key code and may fire on repeat, and windowbutton may pick one button. Every
    // other kind leaves params empty.
    if (std::string(kind) == "push") {
      params = {req("key", T::kInt, "the key code"), opt("keyrepeat", T::kFlag, "fire on key repeat", "off")};
    } else if (std::string(kind) == "windowbutton") {
      params = {opt("button", T::kInt, "the window button", "every button")};
    }
    add(std::string("seton") + kind, &V::tagSetOnEngineEvent,
        tag(std::string("event: ") + when, params, kEventAction));
    // The delon tag keeps only the first parameter, the one that selects which event to remove.
    // For push that keeps the required key and drops keyrepeat, giving delonpush {key}. For
    // windowbutton it keeps button. An empty list stays empty, since resize(1) would otherwise add
    // a default-constructed parameter with no name.
    if (!params.empty()) params.resize(1);
    add(std::string("delon") + kind, &V::tagDelOnEngineEvent,
        tag(std::string("remove the event set by seton") + kind, params));
  }
  // Video and sound finish events get their own tags, outside both loops, because they select by
  // video layer or sound channel.
  add("setonvideofinish", &V::tagSetOnVideoFinish,
      tag("event: the video of a layer ends", {req("id", T::kText, "the video layer")}, kEventAction));
  add("delonvideofinish", &V::tagDelOnVideoFinish,
      tag("remove the event set by setonvideofinish", {req("id", T::kText, "the video layer")}));
  // An absent id means the music, not a sound-effect channel.
  add("setonsoundfinish", &V::tagSetOnSoundFinish,
      tag("event: a sound ends",
          {opt("id", T::kText, "the sound-effect channel (absent: the music)")}, kEventAction));
  add("delonsoundfinish", &V::tagDelOnSoundFinish,
      tag("remove the event set by setonsoundfinish", {opt("id", T::kText, "the sound-effect channel (absent: the music)")}));
  add("flip", &V::tagFlip, tag("show the back page (changes made since are drawn)"));
  // input is read as text, not as a flag, because it takes the three values 0, 2 and absent, which
  // a flag could not tell apart.
  add("trans", &V::tagTrans,
      tag("transition from the shown page to the back page",
          {opt("type", T::kInt, "0 cut, 1 cross-fade, 2 rule image"), opt("time", T::kInt, "duration in ms"),
           opt("rule", T::kImage, "the rule image (type 2)"), opt("vague", T::kInt, "softness of the rule edge"),
           opt("input", T::kText, "0: a click does not end it; 2: only while skipping", "a click ends it")}));
  add("takess", &V::tagTakess, tag("take a screenshot for the next savess"));
  add("savess", &V::tagSavess,
      tag("write the screenshot as PNG",
          {req("file", T::kText, "the file to write"), opt("width", T::kInt, "width to scale to"),
           opt("height", T::kInt, "height to scale to")}));
  // What the music and sound-effect players read.
  const std::vector<TagParam> music = {
      req("file", T::kSound, "the music file"),
      opt("loop", T::kFlag, "loop", "on"),
      opt("gain", T::kInt, "gain 0-1000"),
      opt("pan", T::kInt, "pan -1000-1000"),
      opt("time", T::kInt, "fade time in ms", "0")};
  // Unlike music, the channel id is optional and looping defaults to off. skippable drops the
  // sound while skipping.
  const std::vector<TagParam> effect = {
      opt("id", T::kText, "the sound-effect channel"),
      req("file", T::kSound, "the sound file"),
      opt("loop", T::kFlag, "loop", "off"),
      opt("skippable", T::kInt, "not played while skipping when not 0"),
      opt("gain", T::kInt, "gain 0-1000"),
      opt("pan", T::kInt, "pan -1000-1000"),
      opt("time", T::kInt, "fade-in time in ms", "0")};
  // splay and sfadein share one handler and the same parameter list, where time gives the fade.
  // sfadeout and sstop likewise share tagSStop.
  add("splay", &V::tagSPlay, tag("play music (stops the music playing)", music));
  add("sfadein", &V::tagSPlay, tag("play music with a fade-in", music));
  add("sfadeout", &V::tagSStop, tag("fade the music out", {opt("time", T::kInt, "fade time in ms", "0")}));
  add("sstop", &V::tagSStop, tag("stop the music", {opt("time", T::kInt, "fade time in ms", "0")}));
  add("sxfade", &V::tagSXFade, tag("cross-fade to another music", music));
  add("sfade", &V::tagSFade,
      tag("change the music's gain",
          {req("gain", T::kInt, "gain 0-1000"), opt("time", T::kInt, "fade time in ms", "0")}));
  add("span", &V::tagSPan,
      tag("change the music's pan", {req("pan", T::kInt, "pan -1000-1000"), opt("time", T::kInt, "time in ms", "0")}));
  add("seplay", &V::tagSePlay, tag("play a sound effect on a channel", effect));
  add("sefadein", &V::tagSePlay, tag("play a sound effect with a fade-in", effect));
  add("sefadeout", &V::tagSeStop,
      tag("fade a sound effect out",
          {opt("id", T::kText, "the channel"), opt("time", T::kInt, "fade time in ms", "0")}));
  add("sestop", &V::tagSeStop,
      tag("stop a sound effect", {opt("id", T::kText, "the channel"), opt("time", T::kInt, "fade time in ms", "0")}));
  add("sefade", &V::tagSeFade,
      tag("change a sound effect's gain", {opt("id", T::kText, "the channel"), req("gain", T::kInt, "gain 0-1000"),
                                           opt("time", T::kInt, "fade time in ms", "0")}));
  add("sepan", &V::tagSePan,
      tag("change a sound effect's pan", {opt("id", T::kText, "the channel"), req("pan", T::kInt, "pan -1000-1000"),
                                          opt("time", T::kInt, "time in ms", "0")}));
  // A voice takes the same parameters as a sound effect and is played through a separate handler
  // member.
  add("voice", &V::tagVoice, tag("play a voice (a sound effect recorded with the page for the backlog)", effect));
  add("/voice", &V::tagVoiceEnd, tag("end of the text the voice belongs to"));
  add("video", &V::tagVideo,
      tag("play a movie: in a layer (with id) or full screen while the script waits",
          {req("file", T::kVideo, "the movie (.mja or .ogv in a layer; .ogv, .webm or .mp4 full screen)"),
           opt("id", T::kText, "the layer path", "full screen"), opt("loop", T::kFlag, "layer: loop", "off"),
           opt("delaymargin", T::kInt, "layer: how late a frame may be before it is dropped, in ms"),
           opt("skip", T::kInt, "full screen: a click ends the movie unless 0", "1")}));
  add("vibrate", &V::tagNothing, tag("does nothing (kept for old scripts)", {}, kAnyParams));
  // var serves many operations through one parameter list. Which parameters matter depends on
  // system and mode, so the list only bounds the accepted names and does not tie a parameter to
  // any operation.
  add("var", &V::tagVar,
      tag("set, compute or query variables", {opt("name", T::kText, "the variable"),
                                              opt("data", T::kText, "the value or operand"),
                                              opt("system", T::kText, "an engine-state query or operation"),
                                              opt("mode", T::kText, "the operation"),
                                              opt("local", T::kFlag, "the local frame of a macro", "off"),
                                              opt("from", T::kText, "source variable"),
                                              opt("to", T::kText, "target variable"),
                                              opt("source", T::kText, "source text"),
                                              opt("target", T::kText, "target variable"),
                                              opt("string", T::kText, "text operand"),
                                              opt("key", T::kText, "key"),
                                              opt("delimiter", T::kText, "list separator"),
                                              opt("escape", T::kText, "escape character"),
                                              opt("position", T::kInt, "position"),
                                              opt("length", T::kInt, "length"),
                                              opt("min", T::kInt, "minimum"),
                                              opt("max", T::kInt, "maximum"),
                                              opt("format", T::kText, "format"),
                                              opt("file", T::kText, "file"),
                                              opt("message", T::kText, "message"),
                                              opt("noexist", T::kText, "value when absent"),
                                              opt("unixtime", T::kText, "time in seconds"),
                                              opt("vertical", T::kFlag, "vertical"),
                                              opt("save", T::kFlag, "save at once", "off"),
                                              opt("zerox", T::kFlag, "hexadecimal with 0x", "off"),
                                              opt("caps", T::kFlag, "capital letters", "off"),
                                              opt("monospace", T::kFlag, "monospaced fonts only", "off"),
                                              opt("id", T::kText, "layer or message layer"),
               opt("style", T::kText, "get_layer_info: \"map\" names the results by property"),
                                              opt("allfont", T::kFlag, "include the font records", "off")}));
  // if, elseif and loop are registered with the same handler member, tagIf.
  add("if", &V::tagIf,
      tag("run the following blocks when estimate is not 0 (to elseif, else or /if)",
          {opt("estimate", T::kInt, "the condition", "0 (false)")}));
  add("elseif", &V::tagIf, tag("another branch of if", {opt("estimate", T::kInt, "the condition", "0 (false)")}));
  add("loop", &V::tagIf,
      tag("repeat the blocks up to /loop while estimate is not 0",
          {opt("estimate", T::kInt, "the condition, evaluated on every pass", "0 (false)")}));
  // src must name an existing game file, while dst and target are plain text, since the file
  // written or deleted need not exist beforehand.
  add("file", &V::tagFile,
      tag("copy or delete a file, or empty the archive caches",
          {req("command", T::kText, "copy, delete or clear_cache"), opt("src", T::kFile, "copy: the game file to read"),
           opt("dst", T::kText, "copy: the file to write"), opt("target", T::kText, "delete: the file")}));
  // Both HTTP tags share one handler and have no description.
  add("httpget", &V::tagHttp);
  add("httppost", &V::tagHttp);
  add("trophy", &V::tagNothing, tag("does nothing (kept for old scripts)", {}, kAnyParams));
  add("macroadd", &V::tagMacroAdd,
      tag("add a macro file (searched before the earlier ones)", {req("file", T::kScenario, "the scenario file")}));
  add("macrodel", &V::tagMacroDel, tag("remove a macro file", {req("file", T::kScenario, "the scenario file")}));
}

// emplace leaves an existing entry untouched and reports false for a duplicate name. The early
// return then keeps the first handler, avoids a second names_ entry and discards the new
// description. A description that is empty is not stored, and description() answers for it with
// the shared empty one.
void CTagTable::add(const std::string& name, CVelkora::TagHandler handler, TagDescription description) {
  if (!handlers_.emplace(name, handler).second) return;
  names_.push_back(name);
  if (!description.empty()) descriptions_.emplace(name, std::move(description));
}

// Unknown names and names registered without a description both get the same static empty
// description, so callers can test empty() without checking for absence. The reference stays valid
// for the whole run.
const TagDescription& CTagTable::description(const std::string& name) const {
  static const TagDescription kNone;
  auto it = descriptions_.find(name);
  return it == descriptions_.end() ? kNone : it->second;
}

// Returns null for a name that was never registered. Since add keeps the first registration, a
// repeated name always resolves to its first handler.
CVelkora::TagHandler CTagTable::find(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : it->second;
}

// The single table is built on the first call, with initialisation the language makes thread-safe,
// and lasts until the program ends, so the references handed out by description() stay valid.
const CTagTable& tagTable() {
  static const CTagTable table;
  return table;
}

}  // namespace velkora
