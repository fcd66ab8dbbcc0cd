#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

// What every boardctl command shares: the call it gets, the checks of its arguments
// and the table row that names it.
namespace boardctl {

using Fields = std::map<std::string, std::string>;

// One call of a command: the command line (args[0] the command word), the number
// of the LED or relay a family word names, and where the lines go.
struct Call {
    const std::vector<std::string>& args;
    int index;
    std::ostream& out;

    const std::string& Word() const { return args[0]; }
    const std::string& Arg(std::size_t n) const { return args[n]; }
    std::size_t ArgCount() const { return args.size() - 1; }
};

using Handler = int (*)(const Call&);

struct Command {
    std::string word;
    // The arguments required after the command word.
    std::size_t needs;
    Handler handler;
    int index;
};

void PrintFields(const Call& call, const Fields& fields, const char* separator);

// A decimal number from the command line, the whole text, from `min` to `max`;
// otherwise a line saying so and false.
bool Number(const Call& call, const std::string& text, const char* what, unsigned long long min,
            unsigned long long max, unsigned long long& value);

// A free text from the command line checked against its form before the board
// sees it; otherwise a line saying so and false.
bool Text(const Call& call, const std::string& text, const char* what,
          bool (*isValid)(const std::string&));

int Result(bool ok);

// The result of a command that writes to the board: a write the board did not take is
// said in a line naming the board folder, and fails the command.
int Written(const Call& call, bool ok);

// The commands of each concern, as rows of the command table.
std::vector<Command> OutputCommands();
std::vector<Command> EepromCommands();
std::vector<Command> NetworkCommands();
std::vector<Command> SensorCommands();
std::vector<Command> SystemCommands();

} // namespace boardctl
