// The DOS program end to end under DOSBox: in one emulated session the program is run with a
// usage error and then for real, and when it has exited the emulated shell reads the queued keys
// and runs the batch file it wrote, which leaves a marker file and ends the session.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "launcher/test_process.h"

namespace deferrun {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::read_file;
using testing::run_process;

// The session normally takes about a second; a hung emulator is killed after this long.
constexpr int EMULATOR_TIMEOUT_SECONDS = 60;

// The emulator named by DEFERRUN_DOSBOX, else "dosbox" on the PATH.
std::optional<fs::path> find_emulator() {
  if (const char* named = getenv("DEFERRUN_DOSBOX"); named != nullptr && *named != '\0') {
    return fs::path(named);
  }
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// DOS upper-cases the names of the files it creates; find one whatever its case.
std::optional<fs::path> find_ignoring_case(const fs::path& dir, const std::string& name) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
  }
  return std::nullopt;
}

std::string read_dos_file(const fs::path& dir, const std::string& name) {
  const auto file = find_ignoring_case(dir, name);
  return file ? read_file(*file) : "<" + name + " missing>";
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A quiet emulated machine: no sound, no serial ports, no joystick, all the speed it can get.
const char DOSBOX_CONF[] =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=4\n"
    "[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[joystick]\njoysticktype=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
    "[autoexec]\n";

// Run by the session's start-up commands. The usage error's status is read through IF
// ERRORLEVEL (true when the status is at least the number); the last line, whose words are
// separated by runs of blanks, queues RUNME, and then the batch ends and the shell reads the
// keyboard.
const char SESSION_BAT[] =
    "@echo off\r\n"
    "deferrun.com ED >USAGE.TXT\r\n"
    "if errorlevel 6 goto above\r\n"
    "if errorlevel 5 goto five\r\n"
    "echo below>LEVEL.TXT\r\n"
    "goto run\r\n"
    ":above\r\n"
    "echo above>LEVEL.TXT\r\n"
    "goto run\r\n"
    ":five\r\n"
    "echo five>LEVEL.TXT\r\n"
    ":run\r\n"
    "deferrun.com  RUNME FINISH  hello \t 42\r\n";

// The command that RUNME.BAT runs: it leaves its arguments in a marker file and ends the session.
const char FINISH_BAT[] =
    "@echo off\r\n"
    "echo %1 %2>MARKER.TXT\r\n"
    "exit\r\n";

TEST(DosLauncher, ShellRunsTheQueuedBatchFile) {
  const std::optional<fs::path> emulator = find_emulator();
  if (!emulator) {
    const char* ci = getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << "DOSBox is not installed (Debian package dosbox); CI must install it";
    }
    GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox): the DOS program is not "
                    "run; install it or set DEFERRUN_DOSBOX to run this test";
  }
  ASSERT_TRUE(fs::exists(DEFERRUN_DOS_PROGRAM)) << DEFERRUN_DOS_PROGRAM;

  TemporaryDirectory dir;
  const fs::path drive = dir.path() / "drive";  // the emulated C: drive
  fs::create_directory(drive);
  fs::copy_file(DEFERRUN_DOS_PROGRAM, drive / "deferrun.com");
  write_file(drive / "SESSION.BAT", SESSION_BAT);
  write_file(drive / "FINISH.BAT", FINISH_BAT);
  write_file(dir.path() / "dosbox.conf", DOSBOX_CONF);

  // The emulator keeps its own settings under HOME: give it the temporary directory.
  const auto result = run_process(
      emulator->string(),
      {"-conf", (dir.path() / "dosbox.conf").string(), "-c", "mount c \"" + drive.string() + "\"",
       "-c", "c:", "-c", "SESSION.BAT"},
      dir.path(),
      {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", dir.path().string()}},
      EMULATOR_TIMEOUT_SECONDS);
  // On a timeout the files below still show how far the session got.
  EXPECT_FALSE(result.timed_out)
      << "the emulated session did not end: the shell did not run the queued batch file\n"
      << result.output;

  EXPECT_EQ(read_dos_file(drive, "USAGE.TXT"),
            "The batfile_name cannot have a path or suffix.\r\n"
            "! Syntax: DEFERRUN batfile_name command_line\r\n");
  EXPECT_EQ(read_dos_file(drive, "LEVEL.TXT"), "five\r\n");
  EXPECT_FALSE(find_ignoring_case(drive, "ED.BAT"));
  EXPECT_EQ(read_dos_file(drive, "RUNME.BAT"), "FINISH hello 42 ");
  EXPECT_EQ(read_dos_file(drive, "MARKER.TXT"), "hello 42\r\n") << result.output;
}

}  // namespace
}  // namespace deferrun
