// Runs the built program as an operator would: a copy of the executable with
// its own config.json in one folder, started from another folder.
#ifndef STELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H_
#define STELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace stellmark::support {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
  double seconds = 0;  // from start to end
};

class ProgramRun {
 public:
  // |binary| is copied into app/ beside |config_json|; work/ is the
  // working directory.
  ProgramRun(const std::string& config_json, const std::string& binary = STELLMARK_BINARY);
  ~ProgramRun();

  // Extra environment entries ("NAME=value") for the test build, and the
  // command-line arguments after the program's name.
  void start(const std::vector<std::string>& environment = {},
             const std::vector<std::string>& arguments = {});
  // Waits until standard output holds |text|; false on time-out.
  bool wait_for_output(const std::string& text, double timeout_seconds = 20);
  void interrupt();  // SIGINT, as Ctrl+C sends
  void terminate();  // SIGTERM, a termination request
  // Waits for the end, killing the program |timeout_seconds| from now.
  ProgramResult wait(double timeout_seconds = 60);
  // start(), then wait().
  ProgramResult run(double timeout_seconds = 60);

  // Before start(): standard output goes to |path| (a terminal's device,
  // say) instead of the file, and the result's out stays empty.
  void send_output_to(const std::string& path) { output_target_ = path; }

  std::string app_dir() const { return root_.file("app"); }
  std::string work_dir() const { return root_.file("work"); }
  std::string work_file(const std::string& name) const;
  std::string out() const;
  // The file standard output goes to (kept, and its inode with it, when it
  // exists before start()).
  std::string stdout_path() const { return root_.file("stdout"); }

 private:
  TempDir root_;
  std::string binary_;
  std::string output_target_;
  pid_t pid_ = -1;
  double started_ = 0;
};

// Splits text into lines on LF, the last one kept only when not empty.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H_
