/*
 * Turns one command line into one handler call. The concerns each supply their rows, which are
 * joined into a single table. RunCommand looks up the first word there, checks the argument count
 * and hands the handler a Call holding the arguments, the row's index and the output stream. The
 * handler's own number comes back unchanged as the result, so its meaning differs from command to
 * command. The usage text is written by hand and does not follow the table.
 */
#include "BoardCommands.h"

#include "BoardCall.h"

namespace boardctl {

namespace {

// The command table: the rows of every concern.
std::vector<Command> MakeCommands() {
    std::vector<Command> commands;
    // The groups are functions, called here one after the other. Their order matters only if two
    // rows share a word, as the lookup stops at the first match.
    for (auto group :
         {OutputCommands, EepromCommands, NetworkCommands, SensorCommands, SystemCommands}) {
        const std::vector<Command> rows = group();
        commands.insert(commands.end(), rows.begin(), rows.end());
    }
    return commands;
}

} // namespace

void PrintUsage(std::ostream& out) {
    const std::string indent(32, ' ');
    out << "Usage:\n"
        << "boardctl led<0|1|2|3s> <on|off>\n"
        << "boardctl blinkled<0|1|2|3s>\n"
        << "boardctl delayled<0|1|2|3s> <Offtime in ms> <Ontime in ms>\n"
        << "boardctl relais<0|1|2|3|s> <on|off>\n"
        << "boardctl frequency\n"
        << "boardctl rm1\n"
        << "boardctl testbutton\n"
        << "boardctl magsensor [-val|-loop <count>] <Value of xyz> | read values in a loop \n"
        << "boardctl wdt\n"
        << "boardctl ipaddr <eth-device> <IPv4-Adresse>\n"
        << "boardctl hwaddr <eth-device> <MAC-Adresse>\n"
        << "boardctl netmask <eth-device> <Netzmaske>\n"
        << "boardctl broadcast <eth-device> <Broadcast-Adresse>\n"
        << "boardctl gw <Default-Gateway-Adresse>\n"
        << "boardctl ip <eth-device> <up|down>\n"
        << "boardctl link <eth-device>\n"
        << "boardctl ipstatus <eth-device>\n"
        << "boardctl eeprom <clean|read|write> [-ver <ver> |& -hwid <hwid> |& -swid <swid> |& "
           "-hwver <hwver>]\n"
        << indent << "[-osc <osc> |& -bc <bc> |& -mac0 <mac0> |& -mac1 <mac1> |& -mac2 <mac2>]\n"
        << indent << "[-sn <sn> |& -devid <devid> |& -pdate <pdate> |& -key <key> |& -oem <oem>]\n"
        << indent
        << "[-wmbus <wmbus> |& -mnterrinit <err_cnt> |& -mnterrrun <err_cnt> |& -romsig "
           "<signature>]\n"
        << "boardctl eeprom <bootread|bootwrite> [<byte_value(dec)>]\n"
        << "boardctl ver [-os |& -kernel |& -fw |& -patch |& -<paket> |& -all\n"
        << "boardctl diskfree <pathfilename>\n"
        << "boardctl disk <pathfilename>\n"
        << "boardctl diskuse <pathfilename>\n"
        << "boardctl tamper\n"
        << "boardctl tamperreboot\n"
        << "boardctl ntpsync [<NTP_port>] [<Offset_Limit>]\n"
        << "boardctl bootconf\n"
        << "boardctl bootbit <set|clr> <bit_no>\n"
        << "boardctl setcpuboot <byte_value(dec)>\n"
        << "boardctl tz <get|set> [timezoneinfo]\n"
        << "boardctl selftest <flash|ram|proclist|sm>\n"
        << "boardctl sigkill <procname>\n"
        << "boardctl test\n";
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out) {
    // Built on the first call and kept for the life of the program, so later calls reuse the same
    // rows.
    static const std::vector<Command> kCommands = MakeCommands();
    if (args.empty()) {
        return -1;
    }
    for (const Command& command : kCommands) {
        if (command.word != args[0]) {
            continue;
        }
        // The empty check above keeps this subtraction from wrapping. "gw" alone gives 1 - 1 = 0,
        // less than the 1 it needs, and is refused; surplus arguments pass and are left to the
        // handler.
        if (args.size() - 1 < command.needs) {
            out << "Command: " << args[0] << ": Zuwenig Parameter\n";
            return -1;
        }
        return command.handler(Call{args, command.index, out});
    }
    return -1;
}

} // namespace boardctl
