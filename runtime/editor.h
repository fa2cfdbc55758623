// The editor call that ends a run whose user asked to edit the offending file.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// The default template: the launcher writes a batch file that starts the user's editor.
constexpr const char* DEFAULT_EDITOR_TEMPLATE = "DEFERRUN RODEDOZE QZEDDIT %s _ %d";

// Builds the command from `templ`: "%d" is the line number, "%s" the file name, written so that
// the shell hands it to the editor unchanged whatever quoting the template puts around it:
// standing bare, it is single-quoted when it holds anything but letters, digits and "._/+-"
// or begins with "-"; inside single quotes each quote becomes '\''; inside double quotes
// "$", "`", '"' and "\" get a backslash. Returns false after printing the message when "%s"
// or "%d" appears twice.
bool build_editor_command(const std::string& templ, const std::string& file_name, int32_t line,
                          std::string& command);

// Quotes a word for the POSIX shell unless it is safe as it stands.
std::string shell_word(const std::string& word);

// Runs the editor on pool[start .. start+length-1] at `line` and ends the process with status 1.
// The engine closes its input files before it calls this.
[[noreturn]] void call_editor(const uint8_t* pool, int32_t start, int32_t length, int32_t line);

}  // namespace runtime
