/*
 * Turns the README into a list of blocks, runs the command blocks against a box in a temporary
 * clone of the sources and checks the results with GoogleTest. ReadBlocks parses the Markdown,
 * CommandBlocks picks pointers into its result, and Clone::Run writes those blocks into one bash
 * script whose printed markers let it cut the shared output back into one result per block.
 * RunAndCheck then judges the results, with Matches handling the "..." gaps. Clone owns the
 * temporary folder and the box process, so blocks that talk to the box need a successful Start
 * first.
 */
#include "Readme.h"

#include "fwktest/Loopback.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace readme {

namespace {
const char* const kSources = SOURCE_DIR;
// What the shell prints between the blocks' outputs: "block <n>" before each, "end"
// after the last, each on a line of its own.
const char* const kMarker = "\n@@readme-";

// A file that cannot be read gives "", the same as an empty one, so callers cannot tell the two
// apart.
std::string ReadText(const std::string& path) {
    fwk::cData bytes;
    return fwk::cFile::ReadAll(path, bytes) ? bytes.ToByteString() : "";
}

// Makes a word literal for the shell. A single quote cannot stand inside single quotes, so it
// closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string StripLineEnds(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The parts of `expected` between its "..."; a "..." line takes its line breaks along.
std::vector<std::string> Literals(const std::string& expected) {
    // Starts with one empty part, so back() is valid at once and n elisions give n + 1 parts. "x
    // ... y" gives "x " and " y"; the lines "a", "...", "b" give "a" and "b" with no line break in
    // either.
    std::vector<std::string> literals(1);
    std::istringstream lines(expected);
    std::string line;
    bool first = true;
    bool afterElision = false;
    while (std::getline(lines, line)) {
        if (line == "...") {
            literals.emplace_back();
            afterElision = true;
            first = false;
            continue;
        }
        if (!first && !afterElision) {
            literals.back() += '\n';
        }
        first = false;
        afterElision = false;
        for (std::size_t at = 0;;) {
            const std::size_t dots = line.find("...", at);
            // On the last piece dots is npos, and substr cuts the huge length down to the rest of
            // the line.
            literals.back() += line.substr(at, dots - at);
            if (dots == std::string::npos) {
                break;
            }
            literals.emplace_back();
            at = dots + 3;
        }
    }
    return literals;
}

// Whether a port of every address can be taken now.
bool Free(unsigned short port) {
    // When no socket can be had, bind fails on the bad descriptor and the port counts as taken.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With SO_REUSEADDR, connections still winding down from an earlier run do not make the port
    // look taken; a listening socket still does.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The ports the box takes: those of its configuration, the manager's own and the port
// of the factory HAN profile.
std::vector<std::string> BoxPorts() {
    std::vector<std::string> ports = {"3500", "5555"};
    const std::string conf = ReadText(std::string(kSources) + "/peers/scm/box.conf");
    const std::string loopback = "127.0.0.1:";
    for (std::size_t at = conf.find(loopback); at != std::string::npos;
         at = conf.find(loopback, at + 1)) {
        std::size_t end = at + loopback.size();
        while (end < conf.size() && std::isdigit(static_cast<unsigned char>(conf[end]))) {
            ++end;
        }
        ports.push_back(conf.substr(at + loopback.size(), end - at - loopback.size()));
    }
    return ports;
}

// Links in `to` to every entry of the folder `from` but those named in `except`.
void LinkEntries(const std::string& from, const std::string& to,
                 const std::set<std::string>& except) {
    // A folder that cannot be opened gives no links and no error. Hidden entries are linked too,
    // which is why the constructor has to name .box among the exceptions.
    DIR* folder = ::opendir(from.c_str());
    while (const dirent* entry = folder != nullptr ? ::readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && except.count(name) == 0) {
            ::symlink((from + "/" + name).c_str(), (to + "/" + name).c_str());
        }
    }
    if (folder != nullptr) {
        ::closedir(folder);
    }
}

// The fenced blocks as they stand, output blocks apart.
bool ReadFences(const std::string& markdown, std::vector<Block>& blocks, std::string& error) {
    blocks.clear();
    std::istringstream lines(markdown);
    std::string line;
    std::string section;
    // Points into the vector while a block is open. It stays valid because push_back, which may
    // move the elements, is reached only when no block is open.
    Block* open = nullptr;
    std::size_t indent = 0;
    bool outputMayFollow = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t start = line.find_first_not_of(' ');
        const bool fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (open != nullptr) {
            // Only a line of nothing but backticks after its indent closes a block; "```sh" inside
            // an open block is kept as text.
            if (fence && line.find_first_not_of('`', start) == std::string::npos) {
                open = nullptr;
                continue;
            }
            // Removes at most the fence's own indent, so blocks inside lists lose the list's
            // indent and keep their own. With an indent of 3, five spaces before a word become
            // two. The size bounds the cut on blank lines, where the search gives npos.
            open->text +=
                line.substr(std::min({indent, line.find_first_not_of(' '), line.size()})) + "\n";
            continue;
        }
        if (fence) {
            Block block;
            block.line = number;
            block.section = section;
            block.kind = line.substr(start + 3);
            if (block.kind != "sh" && block.kind != "output" && block.kind != "text") {
                error = "line " + std::to_string(number) +
                        ": a block marked neither sh, output nor text: \"" + line + "\"";
                return false;
            }
            // Prose may stand between a command block and its output, but another block may not.
            // An output block clears the flag as well, so a command block has at most one.
            if (block.kind == "output" && !outputMayFollow) {
                error =
                    "line " + std::to_string(number) + ": an output block after no command block";
                return false;
            }
            outputMayFollow = block.kind == "sh";
            indent = start;
            blocks.push_back(block);
            open = &blocks.back();
        } else if (line.compare(0, 1, "#") == 0) {
            // Reached only outside blocks, so a shell comment starting with # does not become the
            // section.
            section = line.substr(std::min(line.find_first_not_of('#'), line.size()));
            section.erase(0, section.find_first_not_of(' '));
        }
    }
    if (open != nullptr) {
        error = "line " + std::to_string(open->line) + ": a block that is not closed";
        return false;
    }
    return true;
}
} // namespace

// Must equal the README heading without its # signs and the spaces after them, as ReadFences
// stores it; otherwise CommandBlocks no longer leaves that section out.
const char* const kCronSection = "Switch tables: a relay on schedule";

// First lines are compared exactly, so a changed command in the README must be changed here too.
// Otherwise a skipped block, such as the one deleting .box, would be run, and a block needing
// input would get none.
const std::vector<Special>& SpecialBlocks() {
    static const std::vector<Special> blocks = {
        {"scripts/run-box.sh",
         "it installs, builds and starts the box: the test starts it as run-box.sh --no-build",
         nullptr},
        {"scripts/test.sh", "it builds and runs every test, this one among them", nullptr},
        {"rm -rf .box", "it deletes the state of the box the test runs (the README stops it first)",
         nullptr},
        {"build/box/bin/cryptuser -sysk.root .box/sys -user anna -role ADMIN", nullptr,
         "Anna-Geheim-1\nAnna-Geheim-1\n"},
    };
    return blocks;
}

std::string ReadmeText() {
    return ReadText(std::string(kSources) + "/README.md");
}

bool ReadBlocks(const std::string& markdown, std::vector<Block>& blocks, std::string& error) {
    if (!ReadFences(markdown, blocks, error)) {
        blocks.clear();
        return false;
    }
    // Each output block goes to the command block before it.
    std::vector<Block> joined;
    for (Block& block : blocks) {
        if (block.kind == "output") {
            // There is an element to join to, because ReadFences accepts an output block only
            // after a command block.
            joined.back().hasOutput = true;
            joined.back().output = block.text;
        } else {
            joined.push_back(block);
        }
    }
    blocks = joined;
    return true;
}

bool Matches(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> literals = Literals(StripLineEnds(expected));
    const std::string text = StripLineEnds(actual);
    if (literals.size() == 1) {
        return text == literals[0];
    }
    // Every part in order, the first at the start and the last at the end: the first
    // place a middle part fits leaves the most room for those after it.
    const std::string& last = literals.back();
    // The size is tested before the subtraction, which would wrap around for a text shorter than
    // the last part.
    if (text.compare(0, literals[0].size(), literals[0]) != 0 || text.size() < last.size() ||
        text.compare(text.size() - last.size(), last.size(), last) != 0) {
        return false;
    }
    std::size_t at = literals[0].size();
    const std::size_t end = text.size() - last.size();
    for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
        const std::size_t found = text.find(literals[i], at);
        if (found == std::string::npos || found + literals[i].size() > end) {
            return false;
        }
        at = found + literals[i].size();
    }
    // The first and last parts may not share characters. For "ab...bc" and the text "abc", at is 2
    // and end is 1, so it does not match although both ends fit.
    return at <= end;
}

// The pointers refer to elements of `blocks`, which must outlive the result and stay unchanged
// while it is used.
std::vector<const Block*> CommandBlocks(const std::vector<Block>& blocks, bool withCron) {
    std::vector<const Block*> commands;
    for (const Block& block : blocks) {
        bool skipped = false;
        for (const Special& special : SpecialBlocks()) {
            skipped = skipped ||
                      (special.skipReason != nullptr && block.FirstLine() == special.firstLine);
        }
        if (block.kind == "sh" && !skipped && (withCron || block.section != kCronSection)) {
            commands.push_back(&block);
        }
    }
    return commands;
}

// Folders whose contents must differ from the sources are made as real ones; the rest are links,
// so a command that writes through a link changes the sources themselves.
Clone::Clone() {
    const std::string clone = Path();
    ::mkdir(clone.c_str(), 0755);
    LinkEntries(kSources, clone, {".box", "build", "scripts"});
    ::mkdir((clone + "/scripts").c_str(), 0755);
    // start-cron.sh must not be linked: the stream below would follow the link and overwrite the
    // script in the sources.
    LinkEntries(std::string(kSources) + "/scripts", clone + "/scripts", {"start-cron.sh"});
    std::ofstream(clone + "/scripts/start-cron.sh")
        << "#!/bin/sh\necho \"the README's test starts no cron daemon\"\n";
    ::chmod((clone + "/scripts/start-cron.sh").c_str(), 0755);
    ::mkdir((clone + "/build").c_str(), 0755);
    ::mkdir((clone + "/build/box").c_str(), 0755);
    ::symlink(fwktest::BinDir().c_str(), (clone + "/build/box/bin").c_str());
}

// Stops the box while m_root still exists, since the box works in that folder; members are
// destroyed only after this body.
Clone::~Clone() {
    Stop();
}

// Gives the first taken port only. Call it before Start, because a running box holds these ports
// itself.
std::string Clone::TakenPort() const {
    for (const std::string& port : BoxPorts()) {
        if (!Free(static_cast<unsigned short>(std::stoi(port)))) {
            return port;
        }
    }
    return "";
}

bool Clone::Start(std::string& output) {
    m_box = std::make_unique<fwktest::ChildProcess>(
        "/bin/bash", std::vector<std::string>{Path() + "/scripts/run-box.sh", "--no-build"},
        m_root.File("box.stderr"));
    // Nine sanitized processes making their keys and database, and the user of the HAN
    // client stored with the store's own hash: generous on a loaded machine.
    const std::string level = "scm: run level 20 reached";
    // Also ends when the script exits early, so a failed start does not use up the whole 90 s.
    fwktest::WaitUntil(
        [&] { return m_box->Output().find(level) != std::string::npos || !m_box->Running(); },
        90000);
    // Looks again, because the wait may have ended by exit or timeout. On false the process is
    // kept until Stop or the destructor, and `output` is filled either way.
    const bool up = m_box->Output().find(level) != std::string::npos;
    output = m_box->Output() + ReadText(m_root.File("box.stderr"));
    return up;
}

std::string Clone::BoxErrors() const {
    return ReadText(m_root.File("box.stderr"));
}

// Resetting the pointer makes a second call do nothing, so the destructor may follow an explicit
// Stop.
void Clone::Stop() {
    if (m_box) {
        m_box->Stop(SIGTERM, 15000);
        m_box.reset();
    }
}

bool Clone::Run(const std::vector<const Block*>& blocks, std::vector<Ran>& results, int timeoutMs) {
    // All blocks share this one shell, so a folder change or variable set in one block holds for
    // those after it.
    std::string script = "set -e -o pipefail\ncd " + Quoted(Path()) + "\n";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A command that reads its input meets the end of file at once instead of waiting for a
        // terminal.
        std::string input = "/dev/null";
        for (const Special& special : SpecialBlocks()) {
            if (special.input != nullptr && blocks[i]->FirstLine() == special.firstLine) {
                input = m_root.File("input-" + std::to_string(i));
                std::ofstream(input) << special.input;
            }
        }
        // Braces group without a subshell, which keeps that shared state. The block's text ends in
        // a line break, so the closing brace starts a line, where bash recognises it. The marker
        // is printed outside the braces and opens with a line break, so it stands alone even after
        // output that lacks one.
        script += "printf '\\n@@readme-block " + std::to_string(i) + "\\n'\n{\n" + blocks[i]->text +
                  "} <" + Quoted(input) + " 2>" +
                  Quoted(m_root.File("stderr-" + std::to_string(i))) + "\n";
    }
    script += "printf '\\n@@readme-end\\n'\n";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before bash opens it.
    std::ofstream(m_root.File("readme.sh")) << script;

    fwktest::ChildProcess shell("/bin/bash", {m_root.File("readme.sh")},
                                m_root.File("shell.stderr"));
    // Read while it runs, so that no output fills the pipe.
    const bool ended = fwktest::WaitUntil(
        [&] {
            shell.Output();
            return !shell.Running();
        },
        timeoutMs);
    // The timeout covers all blocks together. -1000 is not zero, so the block that was still
    // running is reported as failed.
    const int status = ended ? shell.Wait(0) : -1000;
    const std::string output = shell.Output();

    results.assign(blocks.size(), Ran());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The closing line break keeps "block 1" from matching "block 10".
        const std::string marker = kMarker + ("block " + std::to_string(i)) + "\n";
        const std::size_t at = output.find(marker);
        if (at == std::string::npos) {
            break;
        }
        const std::size_t from = at + marker.size();
        // The next marker's leading line break is not part of the output: a block printing "a" and
        // a line break gives just that, and a silent one gives "".
        const std::size_t to = output.find(kMarker, from);
        Ran& ran = results[i];
        ran.ran = true;
        ran.output = output.substr(from, to == std::string::npos ? std::string::npos : to - from);
        ran.errors = ReadText(m_root.File("stderr-" + std::to_string(i)));
        if (to == std::string::npos) {
            // The shell stopped in this block: its status is the block's.
            ran.status = status;
            // Holds what bash reports outside the block's redirection, such as a syntax error in
            // its text.
            ran.errors += ReadText(m_root.File("shell.stderr"));
        }
    }
    return ended;
}

void RunAndCheck(Clone& clone, const std::vector<const Block*>& blocks, int timeoutMs) {
    std::vector<Clone::Ran> results;
    const bool ended = clone.Run(blocks, results, timeoutMs);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = *blocks[i];
        const Clone::Ran& ran = results[i];
        const std::string where = "README line " + std::to_string(block.line) + " (" +
                                  block.section + "): " + block.FirstLine();
        // Reached when the shell ended with status 0 inside an earlier block, for instance by an
        // exit; a failing status leaves the loop below first.
        if (!ran.ran) {
            ADD_FAILURE() << where << ": not run, a block before it failed";
            break;
        }
        EXPECT_EQ(ran.status, 0) << where << "\nstandard error:\n"
                                 << ran.errors << "\nthe box's errors:\n"
                                 << clone.BoxErrors();
        if (block.hasOutput) {
            EXPECT_TRUE(Matches(block.output, ran.output)) << where << "\nprinted:\n"
                                                           << ran.output << "\nthe README says:\n"
                                                           << block.output;
        }
        // The shell stopped here, so the later blocks have no results; leaving now reports one
        // failure instead of one for each of them.
        if (ran.status != 0) {
            break;
        }
    }
    EXPECT_TRUE(ended) << "the blocks did not end within " << timeoutMs / 1000 << " s";
}

} // namespace readme
