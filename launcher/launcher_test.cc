// The shared launcher logic against a recording system, for the paths a real system seldom
// takes: files that fail to be written or closed, and the keys queued only after success.
#include "launcher/launcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace deferrun {
namespace {

// Records every call as one line; can be told to fail the create, the n-th write or the close.
class RecordingSystem final : public LauncherSystem {
 public:
  bool fail_create = false;
  int fail_write = -1;  // index of the write that fails, counted from 0
  bool fail_close = false;
  std::vector<std::string> calls;
  std::string written;

  bool create_file(const char* name) override {
    calls.push_back(std::string("create ") + name);
    return !fail_create;
  }
  bool write_file(const char* bytes, int count) override {
    if (writes_++ == fail_write) {
      calls.push_back("write failed");
      return false;
    }
    written.append(bytes, static_cast<size_t>(count));
    return true;
  }
  bool close_file() override {
    calls.push_back("close");
    return !fail_close;
  }
  void remove_file(const char* name) override { calls.push_back(std::string("remove ") + name); }
  void write_line(const char* text, int count) override {
    calls.push_back("line " + std::string(text, static_cast<size_t>(count)));
  }
  void queue_keys(const char* name, int length) override {
    calls.push_back("keys " + std::string(name, static_cast<size_t>(length)));
  }

 private:
  int writes_ = 0;
};

int run(RecordingSystem& system, std::vector<const char*> args) {
  return run_launcher(args.data(), static_cast<int>(args.size()), system);
}

TEST(Launcher, QueuesTheNameAfterTheFileIsClosed) {
  RecordingSystem system;
  EXPECT_EQ(run(system, {"ED", "edit", "file.vl", "12"}), LAUNCHER_OK);
  EXPECT_EQ(system.written, "edit file.vl 12 ");
  EXPECT_EQ(system.calls, (std::vector<std::string>{"create ED.bat", "close", "keys ED"}));
}

TEST(Launcher, QueuesNothingAfterAUsageError) {
  RecordingSystem system;
  EXPECT_EQ(run(system, {"ED"}), LAUNCHER_FAILED);
  EXPECT_EQ(system.calls,
            (std::vector<std::string>{"line The batfile_name cannot have a path or suffix.",
                                      "line ! Syntax: DEFERRUN batfile_name command_line"}));
}

TEST(Launcher, QueuesNothingWhenTheFileCannotBeCreated) {
  RecordingSystem system;
  system.fail_create = true;
  EXPECT_EQ(run(system, {"ABCDEFGH", "x"}), LAUNCHER_FAILED);
  EXPECT_EQ(system.calls,
            (std::vector<std::string>{"create ABCDEFGH.bat",
                                      "line Cannot open ABCDEFGH.bat for writing.",
                                      "line ! Syntax: DEFERRUN batfile_name command_line"}));
}

// Whichever write fails (a word, a space, the last space), and also when only the close fails,
// the file is closed, removed and reported, and no key is queued.
TEST(Launcher, RemovesThePartialFileAfterAnIoError) {
  struct Fault {
    int fail_write;
    bool fail_close;
    std::string written;  // what reached the file before the fault
  };
  for (const Fault& fault : {Fault{0, false, ""}, Fault{1, false, "edit"},
                             Fault{4, false, "edit file.vl "}, Fault{5, false, "edit file.vl 12"},
                             Fault{-1, true, "edit file.vl 12 "}}) {
    SCOPED_TRACE(fault.fail_write);
    RecordingSystem system;
    system.fail_write = fault.fail_write;
    system.fail_close = fault.fail_close;
    EXPECT_EQ(run(system, {"ED", "edit", "file.vl", "12"}), LAUNCHER_FAILED);
    EXPECT_EQ(system.written, fault.written);
    std::vector<std::string> expected{"create ED.bat"};
    if (!fault.fail_close) expected.push_back("write failed");
    for (const char* call : {"close", "remove ED.bat", "line Cannot write ED.bat; it has been removed."}) {
      expected.push_back(call);
    }
    EXPECT_EQ(system.calls, expected);
  }
}

}  // namespace
}  // namespace deferrun
