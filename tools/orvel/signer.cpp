/*
 * Signs a built setup by running osslsigncode as a child process and turning its exit status and
 * output into one-line messages. SignInputsProblem checks beforehand that the certificate and key
 * can be opened. SignSetup builds the argument list, Run spawns the program and collects
 * everything it prints through one pipe, and FirstReason picks the first informative line of that
 * text for the message.
 */
#include "tools/orvel/signer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

// Handed to posix_spawnp so that the child inherits this process's environment, including PATH for
// the program lookup.
extern char** environ;

namespace orvel {
namespace {

// Runs argv with standard output and error collected in messages; the exit
// status, or -1 when the program could not be started.
int Run(const std::vector<std::string>& args, std::string& messages) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error both go to the pipe's write end, so messages hold them interleaved
  // in the order written; the child closes its copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char buffer[4096];
  // The pipe is drained before waitpid, so a child that prints more than the pipe holds cannot
  // block forever on a full pipe.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) messages.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first line of osslsigncode's report that says more than "Failed".
std::string FirstReason(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line != "Failed") return line;
    start = end + 1;
  }
  return {};
}

bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  // Checked after the open because opening a folder for reading can succeed; this refuses folders.
  return std::filesystem::is_regular_file(path);
}

}  // namespace

std::string SignInputsProblem(const SignRequest& request, std::string& file) {
  // The certificate is checked before the key, and file receives the first path that fails.
  for (const std::string* path : {&request.certificate, &request.key}) {
    if (!Readable(*path)) {
      file = *path;
      return "cannot read it (--sign takes a certificate file and its key file)";
    }
  }
  return {};
}

std::string SignSetup(const SignRequest& request, const std::string& in, const std::string& out) {
  // Any old output is removed first; a missing out is not an error here.
  std::filesystem::remove(out);  // osslsigncode does not replace a file
  std::vector<std::string> args = {"osslsigncode", "sign", "-certs", request.certificate, "-key", request.key,
                                   "-h", "sha256", "-in", in, "-out", out};
  if (request.time) {
    args.push_back("-time");
    args.push_back(std::to_string(*request.time));
  }
  std::string messages;
  const int status = Run(args, messages);
  // A status of -1 with no output at all is taken to mean the program could not be found.
  if (status == -1 && messages.empty())
    return "osslsigncode is not installed (apt-get install osslsigncode)";
  if (status != 0) {
    if (messages.find("key values mismatch") != std::string::npos ||
        messages.find("consistency of a private key") != std::string::npos)
      return "does not match the key " + request.key + " (pass the key this certificate was made for)";
    const std::string why = FirstReason(messages);
    return "osslsigncode could not sign" + (why.empty() ? std::string() : " (" + why + ")") +
           " (check the certificate and key files)";
  }
  return {};
}

}  // namespace orvel
