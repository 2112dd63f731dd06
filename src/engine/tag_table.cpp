#include "engine/tag_table.h"

namespace velkora {

CTagTable::CTagTable() {
  using V = CVelkora;
  // Subsystems that are not part of the engine yet answer with a notice;
  // their tags keep their place in the table.
  const auto na = &V::tagNotAvailable;
  add(kGotoTagName, &V::tagGoto);
  add("tag", &V::tagTag);
  add("stop", &V::tagStop);
  add("jump", &V::tagJump);
  add("call", &V::tagCall);
  add("return", &V::tagReturn);
  add("exit", &V::tagExit);
  add("lua", &V::tagLua);
  add("calllua", &V::tagCallLua);
  add("callnative", &V::tagCallNative);
  add("debug", &V::tagDebug);
  add("debugprint", &V::tagDebugPrint);
  add("debugreload", &V::tagDebugReload);
  add("dialog", &V::tagDialog);
  add("caption", &V::tagCaption);
  add("statusbar", &V::tagNothing);
  add("openbrowser", &V::tagOpenBrowser);
  add("keyconfig", &V::tagKeyConfig);
  add("mouse", &V::tagMouse);
  add("rclick", &V::tagRClick);
  add("avoid", &V::tagAvoid);
  add("autosave", &V::tagAutoSave);
  add("save", &V::tagSave);
  add("load", &V::tagLoad);
  add("unison", &V::tagUnison);
  add("reset", &V::tagReset);
  add("slider", na);
  add("uidel", na);
  add("@", &V::tagClickWait);
  add("wait", &V::tagWait);
  add("print", &V::tagPrint);
  add("rt", &V::tagRt);
  add("rp", &V::tagRp);
  add("scein", &V::tagScein);
  add("sceout", &V::tagScein);
  add("fontdefault", &V::tagFontDefault);
  add("fontinit", &V::tagFontInit);
  add("font", &V::tagFont);
  add("/font", &V::tagFontEnd);
  add("scetween", &V::tagScetween);
  add("prohibit", &V::tagProhibit);
  add("indent", &V::tagIndent);
  add("wordparts", &V::tagWordParts);
  add("ruby", &V::tagRuby);
  add("/ruby", &V::tagRubyEnd);
  add("link", &V::tagLink);
  add("/link", &V::tagLinkEnd);
  add("linkreset", &V::tagLinkEnable);
  add("linkenable", &V::tagLinkEnable);
  add("linkdisable", &V::tagLinkDisable);
  add("chgmsg", &V::tagChgmsg);
  add("/chgmsg", &V::tagChgmsgEnd);
  add("backloglayer", na);
  add("writebacklog", &V::tagWriteBacklog);
  add("glyph", &V::tagGlyph);
  add("ime", na);
  add("automode", &V::tagAutoMode);
  add("skip", &V::tagSkip);
  add("alreadyread", &V::tagAlreadyRead);
  add("hide", &V::tagHide);
  add("backlog", na);
  add("exec", &V::tagExec);
  add("lyc", &V::tagLyc);
  add("lydel", &V::tagLydel);
  add("lyrename", &V::tagLyrename);
  add("lyprop", &V::tagLyprop);
  add("lyevent", &V::tagLyevent);
  add("lydrag", &V::tagLydrag);
  add("lyedit", &V::tagLyedit);
  add("lysave", &V::tagLysave);
  add("lytween", &V::tagLytween);
  add("lytweendel", &V::tagLytweendel);
  add("tweenset", &V::tagTweenSet);
  add("/tweenset", &V::tagTweenSetEnd);
  add("anime", &V::tagAnime);
  add("animedel", &V::tagLydel);
  // Layer events live on the layers; engine-wide events are the engine's
  // own slots.
  for (const char* kind : {"click", "rollover", "rollout", "dragin", "drag", "dragout"}) {
    add(std::string("seton") + kind, &V::tagSetOnLayerEvent);
    add(std::string("delon") + kind, &V::tagDelOnLayerEvent);
  }
  for (const char* kind : {"push", "automodein", "automodeout", "commandskipin", "commandskipout", "controlskipin",
                           "controlskipout", "hidein", "hideout", "backlogin", "backlogout", "windowbutton",
                           "dirchg"}) {
    add(std::string("seton") + kind, &V::tagSetOnEngineEvent);
    add(std::string("delon") + kind, &V::tagDelOnEngineEvent);
  }
  add("setonvideofinish", &V::tagSetOnVideoFinish);
  add("delonvideofinish", &V::tagDelOnVideoFinish);
  add("setonsoundfinish", &V::tagSetOnSoundFinish);
  add("delonsoundfinish", &V::tagDelOnSoundFinish);
  add("flip", &V::tagFlip);
  add("trans", &V::tagTrans);
  add("takess", &V::tagTakess);
  add("savess", &V::tagSavess);
  add("splay", &V::tagSPlay);
  add("sfadein", &V::tagSPlay);
  add("sfadeout", &V::tagSStop);
  add("sstop", &V::tagSStop);
  add("sxfade", &V::tagSXFade);
  add("sfade", &V::tagSFade);
  add("span", &V::tagSPan);
  add("seplay", &V::tagSePlay);
  add("sefadein", &V::tagSePlay);
  add("sefadeout", &V::tagSeStop);
  add("sestop", &V::tagSeStop);
  add("sefade", &V::tagSeFade);
  add("sepan", &V::tagSePan);
  add("voice", &V::tagVoice);
  add("/voice", &V::tagVoiceEnd);
  add("video", &V::tagVideo);
  add("vibrate", &V::tagNothing);
  add("var", &V::tagVar);
  add("if", &V::tagIf);
  add("elseif", &V::tagIf);
  add("loop", &V::tagIf);
  add("file", &V::tagFile);
  add("httpget", &V::tagHttp);
  add("httppost", &V::tagHttp);
  add("trophy", &V::tagNothing);
  add("macroadd", &V::tagMacroAdd);
  add("macrodel", &V::tagMacroDel);
}

void CTagTable::add(const std::string& name, CVelkora::TagHandler handler) {
  if (handlers_.emplace(name, handler).second) names_.push_back(name);
}

CVelkora::TagHandler CTagTable::find(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : it->second;
}

const CTagTable& tagTable() {
  static const CTagTable table;
  return table;
}

}  // namespace velkora
