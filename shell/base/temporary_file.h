#pragma once

// The file that a whole-file write fills before it takes its target's name, and the removal of
// those that a killed process left behind. Used by write_file_atomically.

#include <expected>
#include <string>
#include <utility>

namespace shell {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close_quietly();
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close_quietly();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // The system's error number, 0 when it closed cleanly: a close can report the failure of a
  // write that the system had deferred.
  int close() noexcept;

 private:
  void close_quietly() noexcept;
  int fd_;
};

// A new, empty file in the target's folder (so that the rename stays within one file system),
// mode 0666 before the umask, locked (flock) by this process for as long as it is open. Where the
// file system allows it the file has no name until it is put in place, so that a process killed
// while writing leaves nothing behind; elsewhere it is named after its target and hidden,
// ".NAME.XXXXXX", so that a file manager does not show it meanwhile.
struct TemporaryFile {
  FileDescriptor file;
  std::string path;  // empty while the file has no name
};

// The error is the system's number.
std::expected<TemporaryFile, int> create_temporary_beside(const std::string& target);

// As create_temporary_beside, always with a name: for file systems that cannot make a file
// without one.
std::expected<TemporaryFile, int> create_named_temporary_beside(const std::string& target);

// Gives the temporary the target's name, replacing what is there. The file stays open and locked.
std::expected<void, int> put_in_place(TemporaryFile& temporary, const std::string& target);

// Removes the temporary's name, if it has one and has not been put in place.
void discard(TemporaryFile& temporary);

// Removes the temporaries of earlier writes to target that their process did not live to put in
// place or remove: ".NAME." and six letters and digits, at least one of each (a name a person
// gives a copy, ".notes.txt.backup", is never one), a plain file of this user with no other link
// that no live process holds locked.
void remove_stale_temporaries(const std::string& target);

}  // namespace shell
