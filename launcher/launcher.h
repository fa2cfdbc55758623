// deferrun: writes a one-line batch file and queues its name for the command shell.
//
//   deferrun batfile_name command_line...
//
// The launcher checks its arguments, writes the words of the command line, each followed by one
// space and with no line end, into the file batfile_name + ".bat" in the current directory, and
// then queues the keystrokes of batfile_name and a carriage return for whatever reads the keyboard
// next, so that the shell runs the batch file once the calling program has exited. It exits with
// LAUNCHER_OK or LAUNCHER_FAILED; messages appear on standard output only when something is wrong.
//
// The logic here is shared by the DOS program and the host program. It is freestanding code (no
// library): everything it needs from the system comes through LauncherSystem.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

namespace deferrun {

constexpr int LAUNCHER_OK = 0;
constexpr int LAUNCHER_FAILED = 5;

// Longest batch-file name, without the extension.
constexpr int MAX_BATFILE_NAME = 8;

// The fixed texts the launcher writes, each as one line.
constexpr const char MSG_PATH_OR_SUFFIX[] = "The batfile_name cannot have a path or suffix.";
constexpr const char MSG_SYNTAX[] = "! Syntax: DEFERRUN batfile_name command_line";
constexpr const char MSG_CANNOT_OPEN_PREFIX[] = "Cannot open ";        // then the name
constexpr const char MSG_CANNOT_OPEN_SUFFIX[] = ".bat for writing.";
constexpr const char MSG_WRITE_FAILED_PREFIX[] = "Cannot write ";      // then the name
constexpr const char MSG_WRITE_FAILED_SUFFIX[] = ".bat; it has been removed.";

// What the launcher needs from the system it runs on. Each operation reports failure by
// returning false; there is only ever one batch file open.
class LauncherSystem {
 public:
  // Creates or truncates the file `name` (an ASCIIZ string) for writing.
  virtual bool create_file(const char* name) = 0;
  // Writes `count` bytes to the open file; a short write is a failure.
  virtual bool write_file(const char* bytes, int count) = 0;
  // Closes the open file (also after a failed write).
  virtual bool close_file() = 0;
  // Removes the file `name`; a failure is ignored.
  virtual void remove_file(const char* name) = 0;
  // Writes `text[0 .. count-1]` and the system's line end to standard output.
  virtual void write_line(const char* text, int count) = 0;
  // Queues the keystrokes of `name[0 .. length-1]` and a carriage return for the shell.
  virtual void queue_keys(const char* name, int length) = 0;

 protected:
  ~LauncherSystem() = default;
};

// True when `name` may be the batch-file name: 1 to MAX_BATFILE_NAME characters that DOS allows
// in a file name (which excludes any path or suffix), and not the name of a DOS device.
bool is_valid_batfile_name(const char* name);

// Runs the launcher on the arguments after the program name (`args[0]` is batfile_name).
// Returns the exit status: LAUNCHER_OK or LAUNCHER_FAILED.
int run_launcher(const char* const* args, int count, LauncherSystem& system);

}  // namespace deferrun

#endif  // LAUNCHER_LAUNCHER_H
