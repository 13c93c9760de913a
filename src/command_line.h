// The few arguments the program understands. A run with no arguments does
// the program's work; --help, --version and --check only print, and anything
// else is refused, so no argument can start a beacon by mistake.
#ifndef STELLMARK_COMMAND_LINE_H_
#define STELLMARK_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace stellmark {

// The usage text, Chinese then English, naming |config_path|.
std::string usage_text(const std::string& config_path);

// Answers |arguments| (never empty): --help or -h prints the usage text on
// standard output and gives 0; --version prints "Stellmark {version}" and
// gives 0; --check checks the settings file (check.h) and gives its status;
// anything else prints what was wrong and the usage text on
// standard error and gives 2. None of them touches the network.
int answer_arguments(const std::vector<std::string>& arguments, const std::string& config_path);

}  // namespace stellmark

#endif  // STELLMARK_COMMAND_LINE_H_
