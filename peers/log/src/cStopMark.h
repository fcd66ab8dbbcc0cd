#pragma once

#include <cstddef>
#include <string>

namespace logd {

// A small file beside the audit store that lies there while the service runs and
// holds the number of accepted records it has not stored yet. A stop that leaves none
// behind removes it; a start that finds it knows that the last run ended otherwise (a
// crash, kill -9, or records that could not be stored), and how many records that run
// knew it held. The number is written in place, over bytes the file already has, so
// that it can be kept up to date on a full disk too, and only when it changes.
class cStopMark {
public:
    cStopMark() = default;
    ~cStopMark();
    cStopMark(const cStopMark&) = delete;
    cStopMark& operator=(const cStopMark&) = delete;

    // Takes the mark for this run. `unclean` comes back true when the last run left
    // its mark, `held` with the number it held (-1 when the file does not say). False
    // with the reason when the mark cannot be kept (the file then says nothing of this
    // run).
    bool Open(const std::string& path, bool& unclean, long long& held, std::string& error);
    // The number of records held now.
    void Hold(std::size_t count);
    // The end of the run: the mark goes when no record is held, else it keeps their
    // number for the next start.
    void Close(std::size_t count);

private:
    int m_fd = -1;
    std::string m_path;
    std::size_t m_written = 0;
};

} // namespace logd
