#pragma once

// The README's own test: its command blocks run in order, as a new user would run them,
// on a box started as scripts/run-box.sh starts it. The README marks its fenced blocks:
// "sh" is a command block, "output" what the command block before it prints on standard
// output ("..." stands for any text; a line of its own for any lines), "text" anything
// else (a line a program prints, configuration lines), which is not run.
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace readme {

struct Block {
    int line = 0;        // of its opening fence in the README
    std::string section; // the heading above it
    std::string kind;    // "sh", "output" or "text"
    std::string text;    // its lines, each ending in a line break
    bool hasOutput = false;
    std::string output; // of an "sh" block: the "output" block that follows it
    std::string FirstLine() const { return text.substr(0, text.find('\n')); }
};

// The README of the sources.
std::string ReadmeText();

// The fenced blocks of a Markdown text, an "output" block joined to the command block
// before it. False with the reason for a fence without one of the three kinds, a fence
// not closed, or an "output" block that follows no command block.
bool ReadBlocks(const std::string& markdown, std::vector<Block>& blocks, std::string& error);

// Whether `actual` is what `expected` states, "..." standing for any text; the line
// breaks at their ends are not compared.
bool Matches(const std::string& expected, const std::string& actual);

// A command block the test does not run as it is, named by its first line: skipped with
// the reason, or run with the given standard input (a block that asks at the terminal).
// Every other command block runs with no input.
struct Special {
    const char* firstLine;
    const char* skipReason;
    const char* input;
};
const std::vector<Special>& SpecialBlocks();
// The heading of the blocks that need the cron daemon and root's crontab.
extern const char* const kCronSection;

// The command blocks to run: every one in order, without those of the cron section
// unless `withCron`, without the skipped ones.
std::vector<const Block*> CommandBlocks(const std::vector<Block>& blocks, bool withCron);

// The clone as a new user has it, built: a folder of links to the sources, with the
// test's programs as build/box/bin and a .box of its own, in which scripts/run-box.sh
// --no-build starts the box on its own ports (those of peers/scm/box.conf and 5555).
// Its scripts/start-cron.sh starts no cron daemon: the test changes nothing of the
// machine but through the box.
class Clone {
public:
    Clone();
    ~Clone();
    Clone(const Clone&) = delete;
    Clone& operator=(const Clone&) = delete;

    // A port of the box that something else holds, or "" when all are free.
    std::string TakenPort() const;
    // scripts/run-box.sh --no-build, until the box is up: false with what it printed.
    bool Start(std::string& output);
    void Stop();
    std::string Path() const { return m_root.File("clone"); }
    // What the box printed to standard error: its processes' error traces.
    std::string BoxErrors() const;

    // Runs `blocks` in order in one shell from the clone's folder, each with `set -e`
    // and pipefail, each block's standard error apart; the shell stops at the first
    // that fails. False when it did not end within the wait.
    struct Ran {
        bool ran = false;
        int status = 0;
        std::string output;
        std::string errors;
    };
    bool Run(const std::vector<const Block*>& blocks, std::vector<Ran>& results, int timeoutMs);

private:
    fwktest::TempDir m_root;
    std::unique_ptr<fwktest::ChildProcess> m_box;
};

// Runs the blocks on the clone's box and checks each: exit status 0, and the output
// the README states.
void RunAndCheck(Clone& clone, const std::vector<const Block*>& blocks, int timeoutMs);

} // namespace readme
