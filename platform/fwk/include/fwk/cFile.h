#pragma once

#include <cstddef>
#include <string>

namespace fwk {

class cData;

// A file opened with POSIX open flags (0 reads; 0x241 writes, creating and
// truncating). Closed when the object ends.
class cFile {
public:
    cFile() = default;
    ~cFile();
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    bool Open(const std::string& path, int flags, int mode = 0644);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Replaces `data` with up to `maxBytes` bytes from the file (0: all of the rest).
    bool Read(cData& data, std::size_t maxBytes);
    // Writes every byte or fails.
    bool Write(const void* data, std::size_t size);

    static bool Exists(const std::string& path);
    // The size in bytes; 0 for a file that does not exist.
    static std::size_t GetSize(const std::string& path);
    static bool Delete(const std::string& path);
    static bool ReadAll(const std::string& path, cData& data);
    // Replaces a file's content as one step: the bytes go to a new file in the same
    // folder, which is synced and renamed over the old one, and the folder is synced
    // after the rename, so a failed or interrupted write or a power loss leaves the
    // previous content or the new one whole.
    static bool WriteAtomic(const std::string& path, const void* data, std::size_t size, int mode = 0644);
    // Writes the bytes over a file's content where it lies, made with `mode` when missing,
    // and cuts the file to their size: no temporary and no syncs, so a writer that dies or
    // a power loss may leave the old content, the new one or a mix of both. For a small
    // file whose reader checks its bytes itself, at a fraction of WriteAtomic's cost.
    static bool Overwrite(const std::string& path, const void* data, std::size_t size, int mode = 0644);
    // Makes a file that holds secrets readable and writable by its owner only (0600):
    // an existing one is narrowed, a missing one made empty when `create` is set (and
    // left missing otherwise). A symbolic link is not followed. False when it failed.
    static bool KeepPrivate(const std::string& path, bool create);
    // Removes what WriteAtomic leaves in a folder when its process dies in the middle:
    // the temporaries of processes that no longer run (and of this one, called at its
    // start). Returns how many went.
    static int RemoveTemporaries(const std::string& folder);

private:
    int m_fd = -1;
};

} // namespace fwk
