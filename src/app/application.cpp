#include "app/application.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/velkora_pack_file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace velkora {

namespace {

// Opens the boot script as the engine will: the name itself, then the name
// with ".iet". Returns true on failure.
bool findBootScript(const std::string& boot, std::string& found) {
  CVelkoraPackFile file;
  for (const std::string& name : {boot, boot + ".iet"}) {
    if (!file.open(name)) {
      found = name;
      return false;
    }
  }
  return true;
}

}  // namespace

int runApplication(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  for (const std::string& word : words) {
    if (word == "--headless") platform::setHeadless(true);
  }

  if (bootConfiguration(words, platform::executablePath()) == BootOutcome::Exit) {
    CDynamicVariables::destroy();
    return 0;
  }

  CDynamicVariables& vars = CDynamicVariables::instance();
  const std::string boot = vars.getString("ini.Boot");
  std::string found;
  if (findBootScript(boot, found)) {
    platform::showMessageBox(kBootErrorCaption, bootFailureReport(), platform::MessageIcon::Error);
  } else {
    std::printf("velkora: boot script %s\n", charsetToUtf8(found, engineCharset()).c_str());
  }
  CDynamicVariables::destroy();
  return 0;
}

}  // namespace velkora
