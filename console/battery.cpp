#include "console/battery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/hash.h"

namespace Console {

namespace {

std::string Error_Text(int error) { return std::strerror(error); }

bool Write_All(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string Saves_Folder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') return {};
    base = std::string(home) + "/.local/share";
  }
  return base + "/kestrano/saves";
}

bool Write_File_Atomically(const std::string& path, std::span<const uint8_t> bytes, std::string& message) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    message = "Cannot make the folder " + folder.string() + ": " + error.message();
    return false;
  }
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    message = "Cannot write in " + folder.string() + ": " + Error_Text(errno);
    return false;
  }
  if (!Write_All(fd, bytes) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    message = "Cannot write " + path + ": " + Error_Text(saved);
    return false;
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    message = "Cannot write " + path + ": " + Error_Text(saved);
    return false;
  }
  // The rename is durable only once the folder's entry is on the disk.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return true;
}

std::string Battery_File::Path_For(std::span<const uint8_t> cartridge_file) {
  const std::string folder = Saves_Folder();
  if (folder.empty()) return {};
  return folder + "/" + Sha256_Hex(cartridge_file) + ".sav";
}

Battery_File::Battery_File(Board& board, std::string path) : board_(board), path_(std::move(path)) {}

bool Battery_File::Load(std::string& message) {
  message.clear();
  std::error_code error;
  if (path_.empty() || !std::filesystem::exists(path_, error)) return true;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    message = "Cannot read the saved game " + path_ + ".";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    message = "Cannot read the saved game " + path_ + ".";
    return false;
  }
  // A file of another size (another emulator's, or a RAM size given differently) fills what fits.
  const std::span<uint8_t> ram = board_.Battery_Ram();
  std::copy_n(bytes.begin(), std::min(bytes.size(), ram.size()), ram.begin());
  board_.Clear_Battery_Changed();
  unsaved_ = false;
  return true;
}

bool Battery_File::Save(std::string& message) {
  message.clear();
  if (board_.Battery_Changed()) {
    board_.Clear_Battery_Changed();
    unsaved_ = true;
  }
  if (!unsaved_) return true;
  if (path_.empty()) {
    message = "The saved game cannot be kept: there is no data folder (HOME is not set).";
    return false;
  }
  const std::span<uint8_t> ram = board_.Battery_Ram();
  if (!Write_File_Atomically(path_, ram, message)) {
    message = "The saved game was not written. " + message;
    return false;
  }
  unsaved_ = false;
  return true;
}

bool Battery_File::Tick(double seconds_now, std::string& message) {
  message.clear();
  if (board_.Battery_Changed()) {
    board_.Clear_Battery_Changed();
    unsaved_ = true;
    last_change_ = seconds_now;
  }
  if (!unsaved_ || seconds_now - last_change_ < Quiet_Seconds) return true;
  if (Save(message)) return true;
  last_change_ = seconds_now;
  return false;
}

}  // namespace Console
