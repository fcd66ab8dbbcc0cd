#pragma once

#include <ostream>
#include <string>
#include <vector>

// The hardware commands of boardctl, one per call: the command word and its
// arguments (the command line without the program name).
namespace boardctl {

void PrintUsage(std::ostream& out);

// Runs the command on the board and gives its result; -1 for a word that is no
// command, for missing arguments and for arguments that are refused. The lines it
// prints go to `out`.
int RunCommand(const std::vector<std::string>& args, std::ostream& out);

} // namespace boardctl
