// velkora-check subcommands register themselves here, one file each
// (cmd_<name>.cpp), so that adding a command touches no shared file.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velkora::check {

// A command receives its arguments (without the program and command names)
// and returns the process exit code.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string usage;  // one line, e.g. "convert FROM TO   stdin -> stdout"
  CommandFn run;
};

std::map<std::string, Command>& commands();

// Static registration: `static Registrar reg("name", {"usage", fn});`
struct Registrar {
  Registrar(const std::string& name, Command command) { commands()[name] = std::move(command); }
};

}  // namespace velkora::check
