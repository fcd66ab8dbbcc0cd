#pragma once

#include <cstddef>
#include <string>

namespace logd {

// A small file beside the audit store that lies there while the service runs and
// holds the number of accepted records it has not stored yet, with the id of the
// newest record stored when it wrote that number. A stop that leaves none behind
// removes it; a start that finds it knows that the last run ended otherwise (a crash,
// kill -9, or records that could not be stored), and how many records that run knew
// it held. The service writes the number before each commit, so that a kill during a
// slow write leaves the records of that write counted; the id then tells the next
// start how many of them the commit stored after all. The mark is written in place,
// over bytes the file already has, so that it can be kept up to date on a full disk
// too, and only when it changes.
class cStopMark {
public:
    // What the last run's mark says.
    struct Left {
        // The last run did not stop cleanly: its mark was still there.
        bool unclean = false;
        // The records it held that were not stored; -1 when the file does not say.
        long long held = 0;
        // The id of the newest record stored when it wrote that number; -1 when the
        // file does not say (the older form, a number alone).
        long long lastStored = -1;
        // Of the records held, those not in the store now, whose newest record has the
        // id `lastStoredNow`: a commit that ended after the mark was written stored some
        // of them. -1 when not known.
        long long Lost(long long lastStoredNow) const;
    };

    cStopMark() = default;
    ~cStopMark();
    cStopMark(const cStopMark&) = delete;
    cStopMark& operator=(const cStopMark&) = delete;

    // Takes the mark for this run and reads what the last run left. False with the
    // reason when the mark cannot be kept (the file then says nothing of this run).
    bool Open(const std::string& path, Left& left, std::string& error);
    // The number of records held now, and the id of the newest record stored.
    void Hold(std::size_t count, long long lastStored);
    // The end of the run: the mark goes when no record is held, else it keeps their
    // number for the next start.
    void Close(std::size_t count, long long lastStored);

private:
    int m_fd = -1;
    std::string m_path;
    std::size_t m_count = 0;
    long long m_lastStored = 0;
};

} // namespace logd
