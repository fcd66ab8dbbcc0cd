/*
 * Keeps an ordered list of table ids in memory and mirrors it to a text file. Load gets the file's
 * text from ReadListFile and makes ids of it with Parse; Save goes the other way with Text. The
 * front of the vector is the oldest id and the back the newest, and the bounds in Add, Parse and
 * the reading rely on that order. Add and Remove change memory only, so a change lasts only once
 * Save has written it. Load has to come first, since it sets the path Save writes to.
 */
#include "switchtableBlacklist.h"
#include "switchtableFiles.h"

#include "switchio/SwitchTableRules.h"

#include "fwk/cFile.h"
#include "fwk/cTracepoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace switchYard {

using namespace switchtable;

const std::size_t cSwtProfileBlacklist::kMaxFileBytes =
    kMaxIds * (switchIO::kMaxPlainWordLength + 1);

namespace {
// The text of the file at `path`, its last kMaxFileBytes when it is longer; a link or
// anything but a file there is not read. `problem` says why it is not read, or what
// of it is not.
std::string ReadListFile(const std::string& path, std::string& problem) {
    std::string reason;
    // This makes a missing folder too, so on a fresh box it is the open below that finds no file,
    // which is not reported as a problem.
    if (!IsOwnFolder(path, reason)) {
        problem = "not read: " + reason;
        return "";
    }
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open of a pipe from
    // waiting for a writer; fstat then sorts out what is no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // No file: nothing was listed yet (a fresh box).
        if (error != ENOENT) {
            problem = error == ELOOP ? "not read: it is a link"
                                     : "not read: " + std::string(std::strerror(error));
        }
        return "";
    }
    struct stat status {};
    std::string text;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "not read: it is not a file";
    } else if (status.st_size > static_cast<off_t>(cSwtProfileBlacklist::kMaxFileBytes)) {
        problem = "longer than " + std::to_string(cSwtProfileBlacklist::kMaxFileBytes) +
                  " bytes, only its last lines are read";
        // The byte before them too: the line it ends is not read, one it cuts is not.
        const auto limit = static_cast<off_t>(cSwtProfileBlacklist::kMaxFileBytes) + 1;
        text = ReadAll(fd, limit, status.st_size - limit);
        // When no line end is found, npos + 1 wraps to 0 and nothing is erased; Parse then counts
        // the text as one cut line.
        text.erase(0, text.find('\n') + 1);
    } else {
        text = ReadAll(fd, status.st_size);
    }
    ::close(fd);
    return text;
}
} // namespace

void cSwtProfileBlacklist::Load(const std::string& path) {
    m_path = path;
    std::string problem;
    const std::string text = ReadListFile(path, problem);
    std::string damage;
    m_ids = Parse(text, damage);
    m_saved = m_ids;
    if (!damage.empty()) {
        problem += (problem.empty() ? "" : "; ") + damage;
    }
    if (!problem.empty()) {
        FWK_TRACE(kModule, "056", 1,
                  "Switch-table blacklist " + problem + "; " + std::to_string(m_ids.size()) +
                      " ids taken from it",
                  path);
    }
}

bool cSwtProfileBlacklist::Save(std::string& error) {
    // The order counts too: adding a listed id again is a change unless it was the last already.
    if (m_ids == m_saved) {
        return true;
    }
    const std::string text = Text(m_ids);
    if (!fwk::cFile::WriteAtomic(m_path, text.data(), text.size(), 0600)) {
        error =
            "The switch-table blacklist cannot be saved in " + m_path + ": " + std::strerror(errno);
        return false;
    }
    // Set only after a whole write: a failed one leaves the two lists different, so the next Save
    // tries again.
    m_saved = m_ids;
    return true;
}

bool cSwtProfileBlacklist::Contains(const std::string& id) const {
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

void cSwtProfileBlacklist::Add(const std::string& id) {
    // Taken out first, a listed id makes room for itself: in a full list it pushes no other out.
    Remove(id);
    m_ids.push_back(id);
    if (m_ids.size() > kMaxIds) {
        m_ids.erase(m_ids.begin());
    }
}

bool cSwtProfileBlacklist::Remove(const std::string& id) {
    const auto listed = std::find(m_ids.begin(), m_ids.end(), id);
    if (listed == m_ids.end()) {
        return false;
    }
    m_ids.erase(listed);
    return true;
}

std::vector<std::string> cSwtProfileBlacklist::Parse(const std::string& text,
                                                     std::string& problem) {
    problem.clear();
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    std::size_t leftOut = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A line cut short names no table.
        if (end == std::string::npos) {
            ++leftOut;
            break;
        }
        std::string id = text.substr(at, end - at);
        at = end + 1;
        // A repeated id keeps the place of its first line, and so the age of that line.
        if (switchIO::IsSwitchTableId(id) && seen.insert(id).second) {
            ids.push_back(std::move(id));
        } else {
            ++leftOut;
        }
    }
    if (leftOut > 0) {
        problem = "damaged: " + std::to_string(leftOut) +
                  " lines left out (no table id, cut short or repeated)";
    }
    if (ids.size() > kMaxIds) {
        problem += std::string(problem.empty() ? "" : "; ") + "more than " +
                   std::to_string(kMaxIds) + " ids: the oldest " +
                   std::to_string(ids.size() - kMaxIds) + " left out";
        // Of 1030 ids the first 6 go and 1024 stay.
        ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(kMaxIds));
    }
    return ids;
}

std::string cSwtProfileBlacklist::Text(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (switchIO::IsSwitchTableId(id)) {
            text += id + "\n";
        }
    }
    return text;
}

} // namespace switchYard
