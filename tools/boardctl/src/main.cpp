// boardctl: one hardware command on the board per call.
//
//   boardctl <command> [<argument>...]     (boardctl -? lists the commands)
//
// Prints "ret=<result>" last and ends with the result as its exit code. The
// simulated board's folder comes from the environment (BOX_BOARD_DIR).
#include "BoardCommands.h"

#include "board/system.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty() || args[0] == "-?") {
        boardctl::PrintUsage(std::cout);
        return 0;
    }
    board::boardInit();
    const int result = boardctl::RunCommand(args, std::cout);
    std::cout << "ret=" << result << std::endl;
    board::boardDeinit();
    return result;
}
