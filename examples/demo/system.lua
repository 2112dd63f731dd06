-- The system screens of the demo (system.iet, rclick.iet): the menu, the
-- save and load slots, the settings and the backlog. Every screen is made
-- of layers under "zsys" (its backdrop) and names that sort after it
-- ("zsys_t1" ... the slot texts, "zsys_log" the backlog view, "zsys_ui"
-- the scroll bar), so it lies over the scene; closeScreens removes them.

local SLOTS = 6

-- The keys of a click wait in the story: the wheel turned up (136), Up (38)
-- and a flick down (151) open the backlog; S (83) and L (76) are the quick
-- save and load. p.off removes them (the title has none).
local SCENE_KEYS = {{"136", "wheel_backlog"}, {"38", "wheel_backlog"}, {"151", "wheel_backlog"},
                    {"83", "quick_save"}, {"76", "quick_load"}}
function sceneKeys(e, p)
  for _, key in ipairs(SCENE_KEYS) do
    if p.off then
      e:tag{"delonpush", key=key[1]}
    else
      e:tag{"setonpush", key=key[1], file="system.iet", label=key[2], call="1"}
    end
  end
end
-- In the backlog: older with the wheel turned up, Up and a flick down;
-- newer with the wheel turned down, Down and a flick up.
LOG_KEYS = {{"136", "log_older"}, {"38", "log_older"}, {"151", "log_older"},
            {"137", "log_newer"}, {"40", "log_newer"}, {"153", "log_newer"}}

local function tag(e, t) e:tag(t) end

local function backdrop(e, heading)
  tag(e, {"lyc", id="zsys.0", file="image/sys/backdrop.png"})
  if heading then
    tag(e, {"lyc", id="zsys.head", file="image/sys/head_" .. heading .. ".png"})
    tag(e, {"lyprop", id="zsys.head", left="60", top="12"})
  end
end

local function backButton(e)
  button(e, {id="zsys_ui.back", img="back", x="1020", y="628", file="system.iet", label="screen_back"})
end

function closeScreens(e)
  -- The slot texts are message layers: emptied, so that their pages are
  -- not saved with the game.
  for i = 1, SLOTS do
    tag(e, {"chgmsg", id="zsys_t" .. i, layered="1"})
    tag(e, {"rp", backlog="0"})
    tag(e, {"/chgmsg"})
  end
  for _, id in ipairs({"bgm", "se", "voice", "speed", "autospeed"}) do
    tag(e, {"uidel", id="cfg_" .. id})
  end
  if logShown then
    tag(e, {"backloglayer", bind="0"})
    for _, key in ipairs(LOG_KEYS) do tag(e, {"delonpush", key=key[1]}) end
    sceneKeys(e, {})
    logShown = false
  end
  tag(e, {"lydel", id="zsys"})
  tag(e, {"lydel", id="zsys_ui"})
  forgetButtons(e, {prefix="zsys"})
end

-- Skip or auto mode chosen in the menu starts as the menu closes.
function afterLeave(e)
  local after = e:var("t.after")
  if after ~= "" then
    tag(e, {"var", name="t.after", data=""})
    tag(e, {"exec", command=after, mode="1"})
  end
end

-- ---- The menu.
local MENU = {"save", "load", "backlog", "config", "skip", "auto", "title", "close"}
local ACTIONS = {save={"system.iet", "menu_save"}, load={"system.iet", "menu_load"},
                 backlog={"system.iet", "backlog_screen"}, config={"system.iet", "config_screen"},
                 skip={"system.iet", "menu_skip"}, auto={"system.iet", "menu_auto"},
                 title={"system.iet", "menu_title"}, close={"system.iet", "close_menu"}}

function menuScreen(e)
  tag(e, {"lyprop", id="~msg", visible="0"})
  tag(e, {"lyc", id="zsys.0", width="1280", height="720", color="0x90080818"})
  for i, name in ipairs(MENU) do
    local action = ACTIONS[name]
    button(e, {id="zsys.m" .. i, img="sys_" .. name, x="476", y=tostring(46 + (i - 1) * 78),
               file=action[1], label=action[2]})
  end
end

-- ---- Save and load.
local function slotFile(slot)
  if tonumber(slot) == 0 then return "quick.dat" end
  return "slot" .. slot .. ".dat"
end

function slotExists(e, p)
  tag(e, {"var", name="t.slotfile", data=slotFile(p.slot)})
  local shown = e:var("g.slot" .. p.slot .. ".date") ~= ""
  tag(e, {"var", name="t.exists", data=shown and "1" or "0"})
end

-- Before a save: the thumbnail (of the scene taken when the menu opened),
-- the date and the first words of the page, as game-wide variables the
-- slot screens read.
function slotInfo(e, p)
  local slot = p.slot
  tag(e, {"var", name="t.slotfile", data=slotFile(slot)})
  tag(e, {"savess", file="thumb" .. slot, width="192", height="108"})
  tag(e, {"var", name="g.slot" .. slot .. ".date", data=now()})
  tag(e, {"var", name="g.slot" .. slot .. ".text", data=firstWords(e:var("pagetext"), 22)})
end

local function slotText(e, i, x, y, lines)
  local id = "zsys_t" .. i
  tag(e, {"chgmsg", id=id, layered="1"})
  tag(e, {"rp", backlog="0"})
  tag(e, {"font", left=tostring(x), top=tostring(y), width="300", height="150", size="20", rubysize="10",
          color="0xF6F2FF"})
  for n, line in ipairs(lines) do
    if n > 1 then tag(e, {"rt"}) end
    tag(e, {"print", data=line})
  end
  tag(e, {"/chgmsg"})
end

function slotScreen(e)
  local saving = e:var("t.saving") == "1"
  backdrop(e, saving and "save" or "load")
  for i = 1, SLOTS do
    local x = 80 + ((i - 1) % 2) * 580
    local y = 120 + math.floor((i - 1) / 2) * 160
    local id = "zsys.s" .. i
    tag(e, {"lyc", id=id, file="image/sys/slot.png"})
    tag(e, {"lyprop", id=id, left=tostring(x), top=tostring(y)})
    tag(e, {"lyc", id=id .. "_on", file="image/sys/slot_on.png"})
    tag(e, {"lyprop", id=id .. "_on", left=tostring(x), top=tostring(y), alpha="0"})
    local date = e:var("g.slot" .. i .. ".date")
    local thumb = "image/sys/thumb_empty.png"
    if date ~= "" then thumb = e:var("s.savepath") .. "/thumb" .. i .. ".png" end
    tag(e, {"lyc", id=id .. "t", file=thumb})
    tag(e, {"lyprop", id=id .. "t", left=tostring(x + 12), top=tostring(y + 12)})
    hoverable(id, x, y, 540, 132)
    if saving or date ~= "" then
      tag(e, {"setonclick", id=id, file="system.iet", label="slot" .. i})
    end
    local lines = {"No." .. i .. "　" .. (date ~= "" and date or "----/--/-- --:--")}
    if date ~= "" then lines[2] = e:var("g.slot" .. i .. ".text") end
    slotText(e, i, x + 220, y + 16, lines)
  end
  backButton(e)
end

-- ---- Settings.
local SLIDERS = {{"bgm", "s.bgmvol", 0, 1000}, {"se", "s.demo.sevol", 0, 1000}, {"voice", "s.segain.voice", 0, 1000},
                 {"speed", "s.demo.textspeed", 0, 100}, {"autospeed", "s.demo.autospeed", 0, 100}}

function configScreen(e)
  backdrop(e, "config")
  for i, s in ipairs(SLIDERS) do
    local y = 130 + (i - 1) * 76
    tag(e, {"lyc", id="zsys.l" .. i, file="image/sys/label_" .. s[1] .. ".png"})
    tag(e, {"lyprop", id="zsys.l" .. i, left="150", top=tostring(y - 24)})
    tag(e, {"slider", id="cfg_" .. s[1], x="520", y=tostring(y + 4), width="1",
            background_path="image/sys/slider_track.png", controller_path="image/sys/slider_knob.png",
            var_min=tostring(s[3]), var_max=tostring(s[4]), var_name=s[2]})
  end
  for i, s in ipairs({{"fullscreen", "s.demo.fullscreen", "toggle_fullscreen"},
                      {"unread", "s.demo.unread", "toggle_unread"}}) do
    local y = 130 + (#SLIDERS + i - 1) * 76
    local id = "zsys.t" .. i
    tag(e, {"lyc", id="zsys.tl" .. i, file="image/sys/label_" .. s[1] .. ".png"})
    tag(e, {"lyprop", id="zsys.tl" .. i, left="150", top=tostring(y - 24)})
    local on = e:var(s[2]) == "1"
    tag(e, {"lyc", id=id, file="image/sys/toggle_" .. (on and "on" or "off") .. ".png"})
    tag(e, {"lyprop", id=id, left="520", top=tostring(y - 10)})
    tag(e, {"setonclick", id=id, file="system.iet", label=s[3]})
  end
  backButton(e)
end

function toggle(e, p)
  tag(e, {"var", name=p.name, data=(e:var(p.name) == "1") and "0" or "1"})
  tag(e, {"seplay", id="ui", file="sound/se_click.ogg"})
end

-- ---- The backlog.
local TRACK_TOP, TRACK_HEIGHT, THUMB_HEIGHT = 110, 520, 80
local STEP = 60
logShown = false
local logTop = 0

local function logRange(e)
  tag(e, {"backloglayer", get_scroll_max="t.logmax"})
  return math.max(0, -(tonumber(e:var("t.logmax")) or 0))
end

local function placeLog(e)
  local range = logRange(e)
  logTop = math.max(0, math.min(range, logTop))
  tag(e, {"lyprop", id="zsys_log", top=tostring(logTop)})
  local f = range > 0 and (1 - logTop / range) or 1
  tag(e, {"lyprop", id="zsys_ui.track_thumb", top=tostring(TRACK_TOP + math.floor(f * (TRACK_HEIGHT - THUMB_HEIGHT)))})
  tag(e, {"var", name="t.logtop", data=tostring(logTop)})
  tag(e, {"flip"})
end

function backlogScreen(e)
  backdrop(e, nil)
  logShown = true
  logTop = 0
  tag(e, {"backloglayer", id="zsys_log", set_margin_top="120", set_margin_middle="36", set_margin_bottom="120",
          bind="1"})
  tag(e, {"lyprop", id="zsys_log", left="-40"})
  -- The heading and the back button lie on strips the text scrolls under.
  tag(e, {"lyc", id="zsys_ui.0", width="1280", height="100", color="0xF0141430"})
  tag(e, {"lyc", id="zsys_ui.1", width="1280", height="100", color="0xF0080818"})
  tag(e, {"lyprop", id="zsys_ui.1", top="620"})
  tag(e, {"lyc", id="zsys_ui.head", file="image/sys/head_backlog.png"})
  tag(e, {"lyprop", id="zsys_ui.head", left="60", top="12"})
  tag(e, {"lyc", id="zsys_ui.track", file="image/sys/scroll_track.png"})
  tag(e, {"lyprop", id="zsys_ui.track", left="1200", top=tostring(TRACK_TOP)})
  tag(e, {"setonclick", id="zsys_ui.track", file="system.iet", label="log_track", call="1"})
  tag(e, {"lyc", id="zsys_ui.track_thumb", file="image/sys/scroll_thumb.png"})
  tag(e, {"lyprop", id="zsys_ui.track_thumb", left="1200", top=tostring(TRACK_TOP + TRACK_HEIGHT - THUMB_HEIGHT)})
  backButton(e)
  for _, key in ipairs(LOG_KEYS) do
    tag(e, {"setonpush", key=key[1], file="system.iet", label=key[2], call="1"})
  end
end

function logScroll(e, p)
  logTop = logTop + (tonumber(p.by) or 0)
  placeLog(e)
end

-- A click on the scroll bar moves the view so the thumb centres there.
function logTrack(e)
  local point = e:getMousePoint()
  local f = (point.y - TRACK_TOP - THUMB_HEIGHT / 2) / (TRACK_HEIGHT - THUMB_HEIGHT)
  logTop = (1 - math.max(0, math.min(1, f))) * logRange(e)
  placeLog(e)
end
