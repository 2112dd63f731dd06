/*
 * Holds the browser page of the inspector as one HTML string with its style and script inline. The
 * page's script polls the game once a second while "refresh" is ticked, and also on the Refresh
 * button and on a change of charset. Each round fetches "/var", "/trace", "/inspector/layers" and
 * "/inspector/log" in that order. A failure in any fetch ends the round and shows "game not
 * reachable". Posting Lua sends the textarea to "/lua/<function>", shows the reply, then runs one
 * round.
 */
#include "net/inspector_page.h"

namespace velkora {

// The page's script does the parsing. A var line counts only when it starts with a tab and a quote
// and holds `": "`; the trailing `",` or `"` is cut off. unescapeValue turns `\n` into a line feed
// and any other escaped character into itself, so `\t"s.a": "x\ny",` gives name s.a and a two-line
// value. The log reply's first line is the next "after" cursor, and a non-number or 0 keeps the
// old one. Only the last 500 log lines are kept, and the box follows new lines only when it was
// scrolled to within 4 pixels of its end.
const std::string& inspectorPage() {
  // Values reach the page as the engine's bytes: the charset menu says how
  // to read them. The var dump escapes only backslashes and line feeds, so
  // it is read line by line rather than as JSON.
  static const std::string page = R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Velkora inspector</title>
<style>
body{font:13px/1.4 sans-serif;margin:0;background:#f4f5f7;color:#222}
header{background:#203050;color:#fff;padding:6px 12px;display:flex;gap:12px;align-items:center}
header h1{font-size:15px;margin:0;flex:1}
main{display:grid;grid-template-columns:1fr 1fr;gap:10px;padding:10px}
section{background:#fff;border:1px solid #ccd;border-radius:4px;padding:8px;min-width:0}
h2{font-size:13px;margin:0 0 6px}
table{border-collapse:collapse;width:100%;font-family:monospace}
td{border-top:1px solid #eee;padding:1px 4px;vertical-align:top;word-break:break-all}
td:first-child{color:#205;white-space:nowrap}
#vars{max-height:420px;overflow:auto}
#log,#layers{max-height:260px;overflow:auto;font-size:12px}
ol{margin:0;padding-left:22px;font-family:monospace}
textarea{width:100%;box-sizing:border-box;height:110px;font-family:monospace}
pre{background:#f0f0f0;padding:4px;min-height:1.4em;white-space:pre-wrap;margin:4px 0 0}
.error{color:#b00}
</style></head>
<body>
<header><h1>Velkora inspector</h1>
<label>charset <select id="charset"><option value="utf-8">UTF-8</option><option value="shift_jis">Shift_JIS</option><option value="euc-jp">EUC-JP</option></select></label>
<label><input type="checkbox" id="auto" checked> refresh</label>
<button id="refresh">Refresh</button>
<span id="status"></span></header>
<main>
<section><h2>Variables <input id="filter" placeholder="filter by name"> <span id="count"></span></h2>
<div id="vars"><table><tbody id="varlist"></tbody></table></div></section>
<section><h2>Script position</h2><div id="position"></div>
<h2 style="margin-top:10px">Call stack (most recent first)</h2><ol id="stack"></ol>
<h2 style="margin-top:10px">Run Lua</h2>
<textarea id="code" spellcheck="false">function inspect(e)
  e:setHttpResponse("engine clock: " .. tostring(e:now()))
end</textarea>
<div>then call <input id="fn" value="inspect" size="16"> <button id="run">Run</button></div>
<pre id="answer"></pre></section>
<section><h2>Layers (shown page)</h2><pre id="layers"></pre></section>
<section><h2>Log (debug mode and level decide what is written)</h2><pre id="log" class="log"></pre></section>
</main>
<script>
"use strict";
const $ = (id) => document.getElementById(id);
let variables = [];
let logAfter = 0;
let logLines = [];
async function get(path) {
  const r = await fetch(path, {cache: "no-store"});
  const bytes = await r.arrayBuffer();
  return new TextDecoder($("charset").value).decode(bytes);
}
function unescapeValue(text) {
  let out = "";
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === "\\" && i + 1 < text.length) {
      const c = text[++i];
      out += c === "n" ? "\n" : c;
    } else {
      out += text[i];
    }
  }
  return out;
}
function parseVars(text) {
  const list = [];
  for (const line of text.split("\n")) {
    if (!line.startsWith("\t\"")) continue;
    const cut = line.indexOf("\": \"");
    if (cut < 0) continue;
    let value = line.slice(cut + 4);
    value = value.endsWith(",") ? value.slice(0, -2) : value.slice(0, -1);
    list.push([line.slice(2, cut), unescapeValue(value)]);
  }
  return list;
}
function showVars() {
  const filter = $("filter").value.toLowerCase();
  const body = $("varlist");
  body.textContent = "";
  let shown = 0;
  for (const [name, value] of variables) {
    if (filter && !name.toLowerCase().includes(filter)) continue;
    const row = body.insertRow();
    row.insertCell().textContent = name;
    row.insertCell().textContent = value;
    ++shown;
  }
  $("count").textContent = shown + " / " + variables.length;
}
async function refresh() {
  try {
    variables = parseVars(await get("/var"));
    showVars();
    const lines = (await get("/trace")).split("\n").filter((l) => l.length > 0).map((l) => l.replace(/: $/, ""));
    $("position").textContent = lines.length ? lines[0] : "";
    const stack = $("stack");
    stack.textContent = "";
    for (const line of lines.slice(1)) stack.appendChild(document.createElement("li")).textContent = line;
    $("layers").textContent = await get("/inspector/layers");
    const log = (await get("/inspector/log?after=" + logAfter)).split("\n");
    logAfter = Number(log[0]) || logAfter;
    const fresh = log.slice(1).filter((l) => l.length > 0).map(unescapeValue);
    if (fresh.length) {
      logLines = logLines.concat(fresh).slice(-500);
      const box = $("log");
      const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
      box.textContent = logLines.join("\n");
      if (atEnd) box.scrollTop = box.scrollHeight;
    }
    $("status").textContent = "updated " + new Date().toLocaleTimeString();
    $("status").className = "";
  } catch (e) {
    $("status").textContent = "game not reachable";
    $("status").className = "error";
  }
}
async function runLua() {
  const fn = encodeURIComponent($("fn").value.trim());
  try {
    const r = await fetch("/lua/" + fn, {method: "POST", body: $("code").value});
    $("answer").textContent = new TextDecoder($("charset").value).decode(await r.arrayBuffer());
    $("answer").dataset.done = "1";
  } catch (e) {
    $("answer").textContent = "game not reachable";
  }
  await refresh();
}
$("filter").addEventListener("input", showVars);
$("refresh").addEventListener("click", refresh);
$("charset").addEventListener("change", refresh);
$("run").addEventListener("click", runLua);
setInterval(() => { if ($("auto").checked) refresh(); }, 1000);
refresh();
</script></body></html>
)PAGE";
  // The string is a function-local static built on the first call, so the returned reference stays
  // valid for the rest of the run.
  return page;
}

}  // namespace velkora
