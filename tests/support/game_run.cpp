/*
 * Runs the engine executable headless on a game folder and gathers the results into a GameRun.
 * runGame makes a scratch folder holding the save folder, the log, the variable dump and the input
 * timeline, then builds a shell-quoted command line. After the run it reads the log lines and
 * parses the dump with parseFlatJson. GameRun's destructor removes that scratch folder, so files
 * named by scratchFile can be read only while the GameRun lives.
 */
#include "support/game_run.h"

#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace velkora::test {

namespace fs = std::filesystem;

int GameRun::logCount(const std::string& text) const {
  int count = 0;
  // Counts matching lines, not occurrences: a line holding text twice counts once.
  for (const std::string& line : log) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

std::string GameRun::var(const std::string& name) const {
  auto it = vars.find(name);
  return it == vars.end() ? std::string() : it->second;
}

std::string GameRun::scratchFile(const std::string& name) const {
  // The scratch folder is the parent of saveDir.
  return (fs::path(saveDir).parent_path() / name).string();
}

GameRun::~GameRun() {
  if (!saveDir.empty()) {
    std::error_code ec;
    // Removes the whole scratch folder, log and timeline included; errors are ignored.
    fs::remove_all(fs::path(saveDir).parent_path(), ec);
  }
}

std::string gameFixture(const std::string& name) { return std::string(VELKORA_SOURCE_DIR) + "/tests/games/" + name; }

namespace {

// Encodes one code point in 1 to 3 bytes; 0xE9, for example, gives C3 A9.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads a JSON string starting at the opening quote; returns the position
// after the closing quote.
size_t readString(const std::string& json, size_t i, std::string& out) {
  out.clear();
  ++i;
  while (i < json.size() && json[i] != '"') {
    if (json[i] == '\\' && i + 1 < json.size()) {
      char e = json[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
          appendUtf8(out, static_cast<unsigned>(std::stoul(json.substr(i + 1, 4), nullptr, 16)));
          i += 4;
          break;
        // Any other escape, such as \" or \\, keeps the escaped character.
        default: out += e; break;
      }
      ++i;
    } else {
      out += json[i++];
    }
  }
  return i + 1;
}

}  // namespace

std::map<std::string, std::string> parseFlatJson(const std::string& json) {
  std::map<std::string, std::string> out;
  size_t i = json.find('{');
  if (i == std::string::npos) return out;
  ++i;
  for (;;) {
    // Each pass finds the next key quote or the closing brace. The next quote after the key starts
    // its value, so only string values are read.
    i = json.find_first_of("\"}", i);
    if (i == std::string::npos || json[i] == '}') break;
    std::string key, value;
    i = readString(json, i, key);
    i = json.find('"', i);
    if (i == std::string::npos) break;
    i = readString(json, i, value);
    // A repeated key keeps its last value.
    out[key] = value;
  }
  return out;
}

std::string shotTimeline(const std::vector<SShot>& shots) {
  std::string timeline;
  // {30, "title"} gives the line "30 shot @OUT@/title.png".
  for (const SShot& shot : shots) timeline += std::to_string(shot.frame) + " shot @OUT@/" + shot.name + ".png\n";
  return timeline;
}

GameRun runGame(const std::string& game, int frames, const std::string& timeline,
                const std::vector<std::string>& extraArgs) {
  GameRun run;
  std::string pattern = (fs::temp_directory_path() / "velkora-run-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const std::string scratch = mkdtemp(buffer.data()) ? buffer.data() : "/tmp";
  run.saveDir = scratch + "/save";
  fs::create_directories(run.saveDir);
  const std::string logPath = scratch + "/engine.log";
  const std::string varsPath = scratch + "/vars.json";

  std::string command = shellQuote(VELKORA_ENGINE_EXE) + " --headless --fixed-clock --frames " +
                        std::to_string(frames) + " --log " + shellQuote(logPath) + " --dump-vars " +
                        shellQuote(varsPath) + " --save-dir " + shellQuote(run.saveDir);
  if (!timeline.empty()) {
    std::string text = timeline;
    // Every @OUT@ becomes the scratch path, so the shots land where scratchFile finds them.
    for (size_t at; (at = text.find("@OUT@")) != std::string::npos;) text.replace(at, 5, scratch);
    writeFile(scratch + "/input.timeline", text);
    command += " --input " + shellQuote(scratch + "/input.timeline");
  }
  for (const std::string& arg : extraArgs) command += " " + shellQuote(arg);
  command += " " + shellQuote(game);
  // Standard error goes into output. The log and dump are read even after a failing exit, and a
  // missing file leaves the log or vars empty.
  run.exitCode = runCommand(command, &run.output, true);

  std::istringstream lines(readFile(logPath));
  for (std::string line; std::getline(lines, line);) run.log.push_back(line);
  run.vars = parseFlatJson(readFile(varsPath));
  return run;
}

}  // namespace velkora::test
