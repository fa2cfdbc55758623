// The host build of deferrun. It writes the batch file exactly as the DOS program does but queues
// no keystrokes: this system's shell does not run batch files typed into a keyboard buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "launcher/launcher.h"

namespace {

class HostSystem final : public deferrun::LauncherSystem {
 public:
  bool create_file(const char* name) override {
    fd_ = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd_ >= 0;
  }

  bool write_file(const char* bytes, int count) override {
    while (count > 0) {
      const ssize_t written = write(fd_, bytes, static_cast<size_t>(count));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes += written;
      count -= static_cast<int>(written);
    }
    return true;
  }

  bool close_file() override {
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

  void remove_file(const char* name) override { unlink(name); }

  void write_line(const char* text, int count) override {
    std::fwrite(text, 1, static_cast<size_t>(count), stdout);
    std::fputc('\n', stdout);
  }

  void queue_keys(const char*, int) override {}

 private:
  int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  HostSystem system;
  const int status = argc < 1 ? deferrun::run_launcher(nullptr, 0, system)
                              : deferrun::run_launcher(argv + 1, argc - 1, system);
  std::fflush(stdout);
  return status;
}
