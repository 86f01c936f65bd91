#include "foundation/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace zevo {

namespace {

namespace fs = std::filesystem;

enum class OutputKind { Absent, Replaceable, InPlace, Refused };

// What stands at the output's name, the name itself not followed.
OutputKind classify(const fs::path& path, bool& exists) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and needs overwrite.
  const fs::file_status status = fs::symlink_status(path, error);
  exists = !error && status.type() != fs::file_type::not_found;
  if (!exists) return OutputKind::Absent;
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::symlink:
      return OutputKind::Replaceable;
    case fs::file_type::character:
    case fs::file_type::fifo:
      return OutputKind::InPlace;
    default:
      return OutputKind::Refused;
  }
}

// ".<name>.<16 random hex digits>.tmp" beside the output.
std::string temporaryName(const fs::path& target, std::random_device& random) {
  // Two 32-bit draws make one 64-bit value, printed as 16 digits; the 17th char holds the
  // terminator.
  const uint64_t value = (static_cast<uint64_t>(random()) << 32) ^ random();
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return (target.parent_path() / ("." + target.filename().string() + "." + digits + ".tmp")).string();
}

bool writeAll(HANDLE file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large buffers go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
    const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
    DWORD count = 0;
    if (!WriteFile(file, bytes, chunk, &count, nullptr) || count != chunk) return false;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

// Adds execute permission wherever there is read permission.
bool makeExecutable(const std::string& path) {
  std::error_code error;
  const fs::perms mode = fs::status(path, error).permissions();
  if (error) return false;
  // The owner gets execute permission whatever the mode; group and others only if they can read.
  // Mode 0640 becomes 0750, and 0644 becomes 0755.
  fs::perms execute = fs::perms::owner_exec;
  if ((mode & fs::perms::group_read) != fs::perms::none) execute |= fs::perms::group_exec;
  if ((mode & fs::perms::others_read) != fs::perms::none) execute |= fs::perms::others_exec;
  fs::permissions(path, execute, fs::perm_options::add, error);
  return !error;
}

// The temporary files of this process not yet renamed into place. A console control
// event (Ctrl+C, a closed terminal, a signal that ends the program) removes them before
// the program ends as the event asks, so that an interrupted write leaves nothing; a
// temporary file is made, renamed and removed under the same lock, so the event sees
// each one either before its rename or not at all.
class PendingTemporaries {
 public:
  static PendingTemporaries& instance() {
    static PendingTemporaries* pending = new PendingTemporaries();  // lives on while the process ends
    return *pending;
  }

  std::mutex& lock() { return mutex_; }
  // Under lock(): false once an event has arrived (nothing more may be made or renamed).
  bool open() const { return !ending_; }
  void add(const std::string& name) {
    static const bool watching = SetConsoleCtrlHandler(&PendingTemporaries::onControlEvent, TRUE) != FALSE;
    (void)watching;
    names_.push_back(name);
  }
  void remove(const std::string& name) {
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found != names_.end()) names_.erase(found);
  }

 private:
  PendingTemporaries() = default;
  static BOOL WINAPI onControlEvent(DWORD) {
    PendingTemporaries& self = instance();
    const std::lock_guard<std::mutex> hold(self.mutex_);
    self.ending_ = true;
    for (const std::string& name : self.names_) DeleteFileA(name.c_str());
    self.names_.clear();
    return FALSE;  // the program ends as the event asks
  }

  std::mutex mutex_;
  std::vector<std::string> names_;
  bool ending_ = false;
};

// A new temporary file, exclusively created and shared for deletion (on Windows an
// event's thread then removes it while this one still has it open).
HANDLE createTemporary(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (temporary_.empty()) return;
  PendingTemporaries& pending = PendingTemporaries::instance();
  const std::lock_guard<std::mutex> hold(pending.lock());
  DeleteFileA(temporary_.c_str());
  pending.remove(temporary_);
  temporary_.clear();
}

HResult AtomicFile::begin(const std::string& path, const AtomicWriteOptions& options) {
  discard();
  path_ = path;
  options_ = options;
  failed_ = false;
  const fs::path target(path);
  bool exists = false;
  switch (classify(target, exists)) {
    case OutputKind::Refused:
      return kNotAFileOutput;
    case OutputKind::InPlace:
      file_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      return file_ == INVALID_HANDLE_VALUE ? E_FILE_FAILURE : S_OK;
    case OutputKind::Replaceable:
      if (!options.overwrite) return kFileExists;
      break;
    case OutputKind::Absent:
      break;
  }

  std::random_device random;
  PendingTemporaries& pending = PendingTemporaries::instance();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporaryName(target, random);
    const std::lock_guard<std::mutex> hold(pending.lock());
    if (!pending.open()) break;
    file_ = createTemporary(name);
    if (file_ != INVALID_HANDLE_VALUE) {
      temporary_ = name;
      pending.add(name);
      return S_OK;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return E_FILE_FAILURE;
}

bool AtomicFile::write(const uint8_t* bytes, size_t size) {
  if (file_ == INVALID_HANDLE_VALUE || failed_) return false;
  // Once set, failed_ refuses further writes and makes commit fail, so a file with a gap is not
  // moved into place.
  failed_ = !writeAll(file_, bytes, size);
  return !failed_;
}

HResult AtomicFile::commit() {
  if (file_ == INVALID_HANDLE_VALUE) return E_FILE_FAILURE;
  const bool closed = CloseHandle(file_) != FALSE;
  file_ = INVALID_HANDLE_VALUE;
  bool written = closed && !failed_;
  if (temporary_.empty()) return written ? S_OK : E_FILE_FAILURE;  // written in place

  if (written && options_.executable) written = makeExecutable(temporary_);
  bool exists = false;
  const OutputKind now = classify(path_, exists);
  if (written && exists && (now != OutputKind::Replaceable || !options_.overwrite)) {
    discard();
    return now == OutputKind::Replaceable ? kFileExists : kNotAFileOutput;
  }
  std::error_code error;
  if (written) {
    PendingTemporaries& pending = PendingTemporaries::instance();
    const std::lock_guard<std::mutex> hold(pending.lock());
    if (pending.open()) {
      fs::rename(temporary_, path_, error);
      if (!error) pending.remove(temporary_);
    } else {
      error = std::make_error_code(std::errc::interrupted);
    }
  }
  if (!written || error) {
    discard();
    return E_FILE_FAILURE;
  }
  temporary_.clear();
  return S_OK;
}

HResult checkOutput(const std::string& path, const AtomicWriteOptions& options) {
  bool exists = false;
  switch (classify(path, exists)) {
    case OutputKind::Refused:
      return kNotAFileOutput;
    case OutputKind::Replaceable:
      return options.overwrite ? S_OK : kFileExists;
    default:
      return S_OK;
  }
}

HResult writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                            const AtomicWriteOptions& options) {
  AtomicFile file;
  const HResult begun = file.begin(path, options);
  if (begun < 0) return begun;
  // The result can be ignored because commit reports a failed write. An empty vector writes
  // nothing and gives an empty file.
  file.write(bytes.data(), bytes.size());
  return file.commit();
}

const char* atomicWriteFailure(HResult code) {
  if (code == kFileExists) return "already exists (--force replaces it)";
  if (code == kNotAFileOutput) return "is not a file that can be replaced (a folder or a device)";
  return "cannot write the file";
}

}  // namespace zevo
