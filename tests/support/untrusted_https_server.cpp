#include "support/untrusted_https_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace stellmark::support {

UntrustedHttpsServer::UntrustedHttpsServer() {
  const std::string key = dir_.file("key.pem"), cert = dir_.file("cert.pem");
  const std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout " + key +
      " -out " + cert + " >/dev/null 2>&1";
  if (std::system(make_cert.c_str()) != 0) throw std::runtime_error("openssl req failed");

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {"openssl",    "s_server", "-accept",   "127.0.0.1:0", "-cert",
                        cert.c_str(), "-key",     key.c_str(), "-www",        nullptr};
  int status = posix_spawnp(&pid_, "openssl", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (status != 0) throw std::runtime_error("cannot start openssl s_server");

  // It says "ACCEPT 127.0.0.1:{port}" once it listens. Its output stays
  // open until it ends, so it never writes into a closed pipe.
  output_ = out[0];
  std::string said;
  char buffer[256];
  while (port_ == 0) {
    ssize_t count = read(output_, buffer, sizeof buffer);
    if (count <= 0) throw std::runtime_error("openssl s_server did not say its port");
    said.append(buffer, static_cast<size_t>(count));
    size_t accept = said.find("ACCEPT ");
    size_t end = accept == std::string::npos ? accept : said.find('\n', accept);
    if (end != std::string::npos) port_ = std::atoi(said.c_str() + said.rfind(':', end) + 1);
  }
}

UntrustedHttpsServer::~UntrustedHttpsServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

}  // namespace stellmark::support
