// Processes on posix_spawn. A process object keeps the child's id until the child has
// been collected (by GetExitCodeProcess, WaitForSingleObject or CloseHandle), and then
// its exit code. A child whose handles are all closed while it still runs is remembered
// and collected by a later call, so that no defunct process is left for long.
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/command_line.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_environment.h"

extern char** environ;

namespace {

// Shared by the process handle and the thread handle of one child, and by the abandoned list after
// both are closed. The mutex guards everything below it. `pid` may go to waitpid or kill only
// while `collected` is false: until then the system keeps the id reserved for this child,
// afterwards it may name another process.
struct ProcessState {
  std::mutex mutex;
  pid_t pid = -1;
  bool collected = false;
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD terminateCode = 0;

  // Collects the child if it has ended; true once it has. Holds the mutex.
  bool pollLocked(bool wait) {
    if (collected) return true;
    int status = 0;
    pid_t r;
    do {
      // With WNOHANG a result of 0 means the child still runs; without it the call blocks until
      // the child ends. A signal handler can interrupt the call, which says nothing about the
      // child, so EINTR tries again.
      r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // Set even when waitpid failed, so that no later call waits on this id again; from here on the
    // stored exit code answers.
    collected = true;
    if (r < 0) {
      exitCode = 0;  // collected elsewhere: the code is lost
    } else if (terminated) {
      // The status would only report SIGKILL here, so the code given to TerminateProcess is used
      // in its place.
      exitCode = terminateCode;
    } else if (WIFEXITED(status)) {
      exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // The shell's convention for a child ended by a signal: SIGKILL, number 9, gives 137.
      exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
    } else {
      exitCode = 0;
    }
    return true;
  }
};

// Both the process handle and the thread handle of a child point at one of these.
struct ProcessObject : platform::KernelObject {
  static constexpr Kind kKind = Kind::Process;
  explicit ProcessObject(std::shared_ptr<ProcessState> s) : KernelObject(kKind), state(std::move(s)) {}
  ~ProcessObject() override;
  std::shared_ptr<ProcessState> state;
};

// Children whose handles were closed while they still ran.
std::mutex abandonedMutex;
std::vector<std::shared_ptr<ProcessState>> abandoned;

// Lock order is abandonedMutex first, then the mutex of a state. Erasing an entry drops the list's
// reference, which frees the state when nothing else holds it.
void collectAbandoned() {
  std::lock_guard<std::mutex> hold(abandonedMutex);
  abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                 [](const std::shared_ptr<ProcessState>& s) {
                                   std::lock_guard<std::mutex> lock(s->mutex);
                                   return s->pollLocked(false);
                                 }),
                  abandoned.end());
}

// Polls first, so a child that has already ended is collected here and never enters the list. The
// state's mutex is released before abandonedMutex is taken, which keeps to the lock order of
// collectAbandoned.
ProcessObject::~ProcessObject() {
  bool running;
  {
    std::lock_guard<std::mutex> hold(state->mutex);
    running = !state->pollLocked(false);
  }
  // The last handle of a running child: remember it for collection.
  if (running && state.use_count() == 1) {
    std::lock_guard<std::mutex> hold(abandonedMutex);
    abandoned.push_back(state);
  }
  // Called after the block above has released abandonedMutex, since std::mutex cannot be locked
  // twice by one thread.
  collectAbandoned();
}

ProcessObject* processOf(HANDLE h) {
  ProcessObject* p = platform::objectOf<ProcessObject>(h);
  if (p == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

DWORD spawnError(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return platform::setLastErrorFromErrno(error);
  }
}

// Joins without tidying: "bin/tool" in /home/u becomes "/home/u/bin/tool", and "../x" keeps its
// dots. If the current directory cannot be read, or does not fit the buffer, the path comes back
// unchanged and still relative.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here(4096, '\0');
  if (::getcwd(here.data(), here.size()) == nullptr) return path;
  here.resize(std::strlen(here.c_str()));
  return here + "/" + path;
}

// The environment for the child: the given block or our own, without any command line
// we received ourselves, plus the line the child is to see.
std::vector<std::string> childEnvironment(const char* block, const std::string& line) {
  std::vector<std::string> entries;
  const std::string prefix = std::string(platform::kCommandLineVariable) + "=";
  // The prefix includes the "=", so a variable whose name merely starts with the same letters is
  // kept.
  auto add = [&](const char* entry) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(entry);
  };
  if (block != nullptr) {
    // A block is a run of null-terminated strings closed by an empty one, as in "A=1\0B=2\0\0".
    // The step of strlen + 1 lands on the next entry or on the closing null; a block that starts
    // with a null yields no entries.
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) add(p);
  } else {
    for (char** e = environ; *e != nullptr; ++e) add(*e);
  }
  entries.push_back(prefix + line);
  return entries;
}

// Ties the two spawn descriptions to a scope, so that each early return in CreateProcessA releases
// them.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

// Polls with growing pauses: 200, 400, 800 microseconds and so on up to 10 milliseconds, so
// short-lived children are noticed quickly and long waits cost little. The cast is unchecked; the
// caller must have made sure that the object is of kind Process.
DWORD platform::waitForProcess(KernelObject* object, DWORD milliseconds) {
  auto* process = static_cast<ProcessObject*>(object);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto step = std::chrono::microseconds(200);
  for (;;) {
    {
      // Held for one poll only and released before the sleep, so that other threads can query or
      // terminate the same child during a long wait.
      std::lock_guard<std::mutex> hold(process->state->mutex);
      if (process->state->pollLocked(false)) return WAIT_OBJECT_0;
    }
    if (milliseconds != INFINITE) {
      const auto now = std::chrono::steady_clock::now();
      // Tested after the poll, so a timeout of 0 still looks at the child once and then returns
      // without sleeping.
      if (now >= deadline) return WAIT_TIMEOUT;
      // Never sleeps far past the deadline. The cast cuts off fractions of a microsecond; the
      // added one keeps the thread from waking just before the deadline and going round again.
      step = std::min<std::chrono::microseconds>(
          step, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) +
                    std::chrono::microseconds(1));
    }
    std::this_thread::sleep_for(step);
    step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(10));
  }
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA startupInfo) {
  if (startupInfo == nullptr) return;
  std::memset(startupInfo, 0, sizeof(*startupInfo));
  startupInfo->cb = sizeof(*startupInfo);
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES /*processAttributes*/,
                           LPSECURITY_ATTRIBUTES /*threadAttributes*/, BOOL /*inheritHandles*/, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation) {
  collectAbandoned();
  if (startupInfo == nullptr || processInformation == nullptr ||
      (applicationName == nullptr && (commandLine == nullptr || *commandLine == '\0'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (creationFlags & (CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | DEBUG_PROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const DWORD priorities = creationFlags & (NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS | HIGH_PRIORITY_CLASS |
                                            REALTIME_PRIORITY_CLASS | BELOW_NORMAL_PRIORITY_CLASS |
                                            ABOVE_NORMAL_PRIORITY_CLASS);
  // Clearing the lowest set bit leaves zero when at most one class was given. Two classes, say
  // bits 0110, give 0110 & 0101 = 0100 and are refused.
  if ((priorities & (priorities - 1)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  // The line the child sees, and its arguments.
  const std::string line = commandLine != nullptr && *commandLine != '\0'
                               ? std::string(commandLine)
                               : platform::joinCommandLine({std::string(applicationName)});
  std::vector<std::string> arguments = platform::splitCommandLine(line);
  if (arguments.empty()) arguments.emplace_back(applicationName);
  std::string program = applicationName != nullptr ? absolute(applicationName) : arguments[0];
  // Only a bare name taken from the command line is looked up in PATH. An application name, or a
  // word containing a slash, is a path.
  const bool search = applicationName == nullptr && program.find('/') == std::string::npos;
  // Resolved against our own directory now, because the child may change to `currentDirectory`
  // before the exec, and a relative path would then be looked up there.
  if (!search) program = absolute(program);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // argv and envp point into the strings of `arguments` and `environmentEntries`; neither vector
  // may change until the spawn is done.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentEntries = childEnvironment(static_cast<const char*>(environment), line);
  std::vector<char*> envp;
  envp.reserve(environmentEntries.size() + 1);
  for (std::string& e : environmentEntries) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnActions spawn;
  if (startupInfo->dwFlags & STARTF_USESTDHANDLES) {
    const HANDLE standard[3] = {startupInfo->hStdInput, startupInfo->hStdOutput, startupInfo->hStdError};
    for (int i = 0; i < 3; ++i) {
      // A handle left null or invalid adds no action, so the child keeps our descriptor of that
      // number.
      if (standard[i] == nullptr || standard[i] == INVALID_HANDLE_VALUE) continue;
      const int fd = platform::fileDescriptorOf(standard[i]);
      if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      posix_spawn_file_actions_adddup2(&spawn.actions, fd, i);
    }
  }
  if (currentDirectory != nullptr) posix_spawn_file_actions_addchdir_np(&spawn.actions, currentDirectory);
  // The child starts with no blocked signals and default dispositions, as a new process would.
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&spawn.attributes, &signals);
  sigfillset(&signals);
  // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
  sigdelset(&signals, SIGKILL);
  sigdelset(&signals, SIGSTOP);
  posix_spawnattr_setsigdefault(&spawn.attributes, &signals);
  // Without these flags the mask and the default set stored above would be ignored.
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  auto run = [&] {
    return search ? posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data())
                  : posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  };
  int error = run();
  if (error != 0) {
    // The C library has already collected a child whose exec failed.
    DWORD code = spawnError(error);
    // ENOENT does not tell a missing file from a missing folder. For "/opt/app/tool" the folder
    // "/opt/app/" is tested, and if it is absent the error becomes ERROR_PATH_NOT_FOUND. A name
    // searched in PATH has no single folder to test.
    if (error == ENOENT && !search) {
      const std::string folder = program.substr(0, program.rfind('/') + 1);
      if (::access(folder.c_str(), F_OK) != 0) code = ERROR_PATH_NOT_FOUND;
    }
    SetLastError(code);
    return FALSE;
  }
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  // Two objects over one state: waiting on either or asking either for the exit code gives the
  // same answer, and the caller has to close both.
  processInformation->hProcess = new ProcessObject(state);
  processInformation->hThread = new ProcessObject(state);
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  ProcessObject* p = processOf(process);
  if (p == nullptr) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(p->state->mutex);
  *exitCode = p->state->pollLocked(false) ? p->state->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  ProcessObject* p = processOf(process);
  if (p == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(p->state->mutex);
  // Once collected, the id may belong to an unrelated process, so no signal may be sent. The
  // mutex, held throughout, keeps another thread from collecting the child between this test and
  // the kill.
  if (p->state->collected) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::kill(p->state->pid, SIGKILL) != 0) {
    platform::setLastErrorFromErrno(errno);
    return FALSE;
  }
  p->state->terminated = true;
  p->state->terminateCode = exitCode;
  // Waits for the end, which SIGKILL makes prompt, so the exit code is already settled when this
  // returns. `terminated` must be set before, as pollLocked reads it.
  p->state->pollLocked(true);
  return TRUE;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
