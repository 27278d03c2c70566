// Files named by outside paths (media files, pictures, recordings, profiles):
// the kit reads and writes only regular files there. The last component of a
// path is never followed when it is a symbolic link, and a folder, a FIFO, a
// device or a socket is refused before it is opened, so nothing waits on a
// FIFO without a writer, touches a device or writes through a link into
// another file. Folders on the way are followed as usual.
//
// A file written is made beside its name first and takes the name only once
// it is good (PlainFileReplacement): a failed writing leaves what the name
// held as it was and removes nothing but the file it made itself.
#pragma once

#include <cstddef>
#include <string>

namespace qn::os {

// Opens `path` (UTF-8) read-only when it names a regular file; never waits.
// -1 otherwise, with the reason in *refusal and errno set: ENOENT (nothing
// there), ELOOP (a symbolic link), EISDIR (a folder), EINVAL (a FIFO, a
// device, a socket), or what the system said.
int OpenPlainFileToRead(const std::string& path, std::string* refusal);

// Whether `path` names a regular file that OpenPlainFileToRead would open;
// false with the reason (and errno) when it does not.
bool IsPlainFileToRead(const std::string& path, std::string* refusal);

// Whether `path` names nothing yet or a regular file (its kind only: not
// whether its folder exists or may be written); false with the reason (and
// errno) for a symbolic link, a folder, a FIFO, a device or a socket.
bool IsNewNameOrPlainFile(const std::string& path, std::string* refusal);

// Whether `path` may be written: a name not there yet in an existing folder
// this process may write in, or a regular file there that it may write (one
// whose write permission bits are all clear counts as read-only even for a
// process with every right). A symbolic link, a folder, a FIFO, a device, any
// other kind of file, a name the system cannot take (too long) and a path
// that ends in a slash are refused, with the reason.
bool CheckPlainFileToWrite(const std::string& path, std::string* refusal);

// A new file that takes the place of a name only once it is committed.
class PlainFileReplacement {
public:
    PlainFileReplacement() = default;
    // Removes the new file when it was not committed; closes it.
    ~PlainFileReplacement();
    PlainFileReplacement(const PlainFileReplacement&) = delete;
    PlainFileReplacement& operator=(const PlainFileReplacement&) = delete;

    // Checks `path` as CheckPlainFileToWrite does and creates a new, empty
    // file of this object's own beside it, open for writing and reading.
    // False with the reason (nothing is made then).
    bool Create(const std::string& path, std::string* refusal);
    // The new file's descriptor (-1 before Create or after Close).
    int Descriptor() const { return fd_; }
    // Gives the new file the name, once the name still may be written: what
    // was there goes, and the descriptor now writes the file of that name.
    // False with the reason; the new file is removed then.
    bool Commit(std::string* error);
    bool Committed() const { return committed_; }
    // Removes the new file when it was not committed (a committed one stays).
    void Abandon();
    // Closes the descriptor: 0, or the errno value of a failed close.
    int Close();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string name_;
    std::string temporary_;
    int folder_ = -1;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes all of the bytes to an open file, across short writes and
// interruptions; false (errno set) when a write fails.
bool WriteAllTo(int fd, const void* data, std::size_t bytes);

// Writes `size` bytes as the whole of `path` through a replacement: the name
// shows the complete new file or what it held before. False with the reason.
bool WritePlainFile(const std::string& path, const void* data, std::size_t size, std::string* error);

}  // namespace qn::os
