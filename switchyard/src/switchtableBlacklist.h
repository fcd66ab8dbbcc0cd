#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace switchYard {

// The ids of the switch tables whose rows may still run but must switch nothing: the
// tables this box deleted, and those that ended while their rows were installed. The
// relay manager drops a switch command that names one of them. An update that finds
// such a table within its window again takes its id out; any other id (an operator's
// own, a table this box never held, one just posted) is not in it.
//
// It outlives a restart of the relay manager, which may come before the rows of a
// deleted table are out of the crontab: it is kept in a file beside the crontab file,
// one table id a line, oldest first, written as a whole (mode 0600) at every change and
// read when the relay manager starts. It holds at most kMaxIds ids; a further one pushes
// the oldest out, whose rows have long left the crontab by then.
class cSwtProfileBlacklist {
public:
    static constexpr std::size_t kMaxIds = 1024;
    // The longest file it writes: kMaxIds of the longest table ids, each with its line end.
    static const std::size_t kMaxFileBytes;

    // Takes the ids kept in the file at `path`, which it then keeps them in: none when
    // there is no file. A link or anything but a file there is not read; a damaged or
    // over-long file gives the ids it holds whole, its newest kMaxIds. Each is told in an
    // error trace; the file stays as it is until the list changes.
    void Load(const std::string& path);
    // Writes the list to its file when it changed since it was read or last written;
    // else the reason. Ids that are no table ids (a table of such an id has no rows) are
    // kept in memory only.
    bool Save(std::string& error);

    bool Contains(const std::string& id) const;
    // Appends an id; one listed already moves to the end, as the newest.
    void Add(const std::string& id);
    // Takes an id out; true when it was listed.
    bool Remove(const std::string& id);
    const std::vector<std::string>& Ids() const { return m_ids; }

    // The ids of a file's text: its whole lines that are table ids, each the first time,
    // the newest kMaxIds of them; `problem` says what else it held (empty: nothing).
    static std::vector<std::string> Parse(const std::string& text, std::string& problem);
    // The file's text of a list.
    static std::string Text(const std::vector<std::string>& ids);

private:
    std::string m_path;
    std::vector<std::string> m_ids;
    // The list as its file holds it.
    std::vector<std::string> m_saved;
};

} // namespace switchYard
