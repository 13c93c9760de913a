#include "support/program_run.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace stellmark::support {

namespace {

std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  const char* emulator = std::getenv("STELLMARK_TEST_EMULATOR");
  std::string word;
  for (const char* c = emulator ? emulator : ""; *c; ++c) {
    if (*c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ProgramRun::ProgramRun(const std::string& config_json, const std::string& binary) {
  std::filesystem::create_directory(app_dir());
  std::filesystem::create_directory(work_dir());
  binary_ = app_dir() + "/stellmark";
  std::filesystem::copy_file(binary, binary_);
  write_file(app_dir() + "/config.json", config_json);
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ProgramRun::start(const std::vector<std::string>& environment,
                       const std::vector<std::string>& arguments) {
  // The test's entries replace inherited ones of the same name. The
  // locale is the test's to give: a machine's own would choose the
  // program's language.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string inherited = *entry;
    const std::string name = name_of(inherited);
    if (name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0) continue;
    bool replaced = false;
    for (const auto& given : environment) replaced |= name_of(given) == name_of(inherited);
    if (!replaced) entries.push_back(inherited);
  }
  for (const auto& entry : environment) entries.push_back(entry);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string out = root_.file("stdout"), err = root_.file("stderr");
  if (output_target_.empty())
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_addopen(&actions, 1, output_target_.c_str(), O_WRONLY | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string work = work_dir();
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  // The program must see SIGINT with its default effect until it installs
  // its own handler, whatever the test runner did with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // A cross-built program runs under the emulator the test preset names
  // ("qemu-aarch64 -L /usr/aarch64-linux-gnu"); it sees itself as usual.
  std::vector<std::string> words = emulator_words();
  words.push_back(binary_);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  started_ = now_seconds();
  int status = posix_spawnp(&pid_, words[0].c_str(), &actions, &attributes, argv.data(),
                            envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (status != 0) throw std::runtime_error("posix_spawn failed");
}

bool ProgramRun::wait_for_output(const std::string& text, double timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  while (now_seconds() < deadline) {
    if (out().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ProgramRun::interrupt() { kill(pid_, SIGINT); }

void ProgramRun::terminate() { kill(pid_, SIGTERM); }

ProgramResult ProgramRun::wait(double timeout_seconds) {
  ProgramResult result;
  double deadline = now_seconds() + timeout_seconds;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (now_seconds() > deadline) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  result.seconds = now_seconds() - started_;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = out();
  result.err = root_.read("stderr");
  return result;
}

ProgramResult ProgramRun::run(double timeout_seconds) {
  start();
  return wait(timeout_seconds);
}

std::string ProgramRun::work_file(const std::string& name) const {
  return read_file(work_dir() + "/" + name);
}

std::string ProgramRun::out() const { return root_.read("stdout"); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace stellmark::support
