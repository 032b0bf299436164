/*
 * Mounts a size-limited tmpfs over a fresh temporary folder and records why when mounting fails.
 * It detaches the mount on destruction and can pack the remaining space with one filler file, so
 * that later writes in a test meet a full disk.
 */
#include "support/small_filesystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

SmallFilesystem::SmallFilesystem(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
  }
}

SmallFilesystem::~SmallFilesystem() {
  // MNT_DETACH unmounts lazily, so the unmount goes ahead even while a file in it is still open;
  // dir_ removes the folder afterwards, because members are destroyed after this body runs.
  if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
}

void SmallFilesystem::FillUp() {
  const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Once a whole 4096-byte block no longer fits, single bytes take up any room left that is
  // smaller than a block.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}
