// Child processes with posix_spawn, their output collected in a private file.
#include "Programs.h"

#include "Files.h"
#include "TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs child programs and turns how they ended and what they printed into values a test can check.
// qpdfCheckReport builds a qpdf command line and passes it to runProgram, which spawns the child,
// waits for it and reads its output back from a file. The child receives this process's
// environment, including a changed TMPDIR.
extern char** environ;

namespace testsupport {

ProgramRun runProgram(const std::vector<std::string>& arguments) {
  ProgramRun run;
  if (arguments.empty()) return run;
  TempDir dir;
  // A file, unlike a pipe, cannot fill up and block the child while waitpid waits.
  const std::string outputFile = dir.path("output");
  // argv needs writable strings and points into these copies, so they must stay unchanged until
  // the spawn.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Sharing one open file and its offset keeps the two outputs from overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    run.output = arguments[0] + " could not be started";
    return run;
  }
  int status = 0;
  // A signal can interrupt the wait, which is then repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = readFile(outputFile);
  return run;
}

std::string qpdfCheckReport(const std::string& path, const std::string& password) {
  TempDir dir;
  std::vector<std::string> arguments = {"qpdf"};
  if (!password.empty()) {
    const std::string passwordFile = dir.path("password");
    const int fd = ::open(passwordFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool written =
        fd >= 0 && ::write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size());
    if (fd >= 0) ::close(fd);
    if (!written) return "the password file could not be written";
    arguments.push_back("--password-file=" + passwordFile);
  }
  arguments.push_back("--check");
  arguments.push_back(path);
  ProgramRun run = runProgram(arguments);
  if (run.status == 0) return "";
  // The first lines tell what is wrong; a damaged file can give thousands.
  std::string output = run.output;
  // Finds the 40th line break; with fewer, end becomes npos and the whole output is kept.
  size_t end = 0;
  for (int line = 0; line < 40 && end != std::string::npos; ++line) end = output.find('\n', end + 1);
  if (end != std::string::npos) output.resize(end + 1);
  return "qpdf --check exit status " + std::to_string(run.status) + ":\n" + output;
}

}  // namespace testsupport
