#include "plugin/Presets.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "plugin/FactoryPresets.h"
#include "plugin/LittleEndian.h"
#include "plugin/Params.h"

namespace orvane::presets {

namespace {

namespace fs = std::filesystem;
using state::Value;

// Three 32-bit fields: magic, version and name length.
constexpr std::size_t kHeaderBytes = 12;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMagic = state::tagOf("OVPR");
constexpr std::size_t kReadPiece = 4096;
constexpr int kMaxDepth = 4;

using state::getU32;
using state::putU32;

// Changes A to Z only, independent of locale, so the bytes of UTF-8 characters pass through
// unchanged.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string text) {
  for (char& c : text) c = lowerAscii(c);
  return text;
}

bool hasPresetExtension(const fs::path& path) {
  return lowerAscii(path.extension().string()) == kExtension;
}

// Only what stays a plain name in the folder: a control byte (NUL above all) would make the
// OS see another path than the one checked.
bool validSegment(const std::string& segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  for (const char c : segment) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and names
    // with UTF-8 characters would be refused as control bytes.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':' || c == '/') return false;
  }
  return true;
}

// Checks each piece between slashes by itself. "Drums/Kick" passes; "../Kick" fails on its first
// piece, and "/Kick", "Drums//Kick" and the empty name fail on an empty one.
bool inside(const std::string& name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    if (!validSegment(name.substr(start, end - start))) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Keeps the trailing slash so that a stem can be appended directly: "Drums/Kick" gives "Drums/",
// and "Kick" gives an empty string.
std::string folderPart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string afterLastSlash(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The file of a name within the folder that holds it.
std::string leafOf(const std::string& name) { return afterLastSlash(name) + kExtension; }

// An open directory, closed when it goes; invalid when it could not be opened.
class Directory {
 public:
  explicit Directory(int fd) : mFd(fd) {}
  ~Directory() {
    if (mFd >= 0) ::close(mFd);
  }
  Directory(Directory&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
  Directory& operator=(Directory&& other) noexcept {
    std::swap(mFd, other.mFd);
    return *this;
  }

  bool valid() const { return mFd >= 0; }
  int fd() const { return mFd; }
  // Leaves the descriptor to whoever closes it next.
  void release() { mFd = -1; }

 private:
  int mFd;
};

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder itself may be reached through links (HOME or ORVANE_PRESET_DIR may hold one);
// only what lies below it is checked.
Directory openFolder(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return Directory(-1);
  return Directory(::open(folder.c_str(), kDirectoryFlags));
}

// A real sub-folder of directory, never a link: the folder is the tree of real folders under
// it, so a link to a folder elsewhere (or to "/", or back up) is neither read nor written.
Directory openSubFolder(int directory, const char* segment) {
  return Directory(::openat(directory, segment, kDirectoryFlags | O_NOFOLLOW));
}

// The folder holding the file of an inside name, entered one real sub-folder at a time and
// held open, so that what is checked is what the operation then works in. create makes the
// folder and missing sub-folders.
Directory holderOf(const std::string& folder, const std::string& name, bool create) {
  if (create) createFolder(folder);
  Directory current = openFolder(folder);
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); current.valid() && slash != std::string::npos;
       slash = name.find('/', start)) {
    const std::string segment = name.substr(start, slash - start);
    if (create) ::mkdirat(current.fd(), segment.c_str(), 0777);  // one already there is fine
    current = openSubFolder(current.fd(), segment.c_str());
    start = slash + 1;
  }
  return current;
}

bool writeEverything(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too; otherwise the loop could spin without progress.
    // A short write just continues from done.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a fresh temporary file in directory (never through a link that sits in its place)
// and flushes it, so that a rename publishes complete content. Leaves no file behind on
// failure.
bool writeTemporary(int directory, const std::string& file, const std::vector<uint8_t>& bytes) {
  struct stat old {};
  if (::fstatat(directory, file.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode) || ::unlinkat(directory, file.c_str(), 0) != 0) return false;
  }
  const int fd =
      ::openat(directory, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = writeEverything(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  ::unlinkat(directory, file.c_str(), 0);
  return false;
}

// Moves from to to within directory unless to exists, in one step where the file system
// allows.
bool moveNoReplace(int directory, const std::string& from, const std::string& to) {
  if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No RENAME_NOREPLACE here: a hard link also refuses an existing target.
  if (::linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) return false;
  if (::unlinkat(directory, from.c_str(), 0) == 0) return true;
  ::unlinkat(directory, to.c_str(), 0);
  return false;
}

// readAll of a file in directory (AT_FDCWD for a path). A link to a file is read: a linked
// preset is a preset.
bool readAt(int directory, const std::string& file, std::vector<uint8_t>& bytes) {
  if (file.empty() || file.find('\0') != std::string::npos) return false;
  // Non-blocking open: a FIFO or device is only looked at, never waited on.
  const int fd = ::openat(directory, file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<uint64_t>(info.st_size) <= kMaxFileBytes;
  std::vector<uint8_t> gathered;
  if (ok) {
    gathered.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t piece[kReadPiece];
    while (true) {
      const ssize_t n = ::read(fd, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      gathered.insert(gathered.end(), piece, piece + n);
      if (gathered.size() > kMaxFileBytes) {
        ok = false;  // grew past the limit while being read
        break;
      }
    }
  }
  ::close(fd);
  if (!ok) return false;
  bytes = std::move(gathered);
  return true;
}

bool readPreset(int directory, const std::string& file, std::vector<Value>& values) {
  std::vector<uint8_t> bytes;
  if (!readAt(directory, file, bytes)) return false;
  std::string storedName;
  return decode(bytes.data(), bytes.size(), storedName, values) >= 0;
}

// The stem in directory, or stem + " (n)" for the first n = 2, 3, ... whose file does not
// exist. A dangling link counts as taken: creating the file there would fail anyway.
std::string freeStem(int directory, const std::string& stem) {
  const auto taken = [directory](const std::string& candidate) {
    struct stat info {};
    return ::fstatat(directory, (candidate + kExtension).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  };
  if (!taken(stem)) return stem;
  for (uint64_t n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Listing order: ASCII case ignored, byte by byte, a prefix first; names differing only in
// case keep a fixed order by their bytes.
bool listedBefore(const std::string& a, const std::string& b) {
  const auto less = [](char x, char y) {
    return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
  // Reached only when the names are equal apart from case: "Lead" then comes before "lead",
  // because 'L' is the smaller byte. Without this step their order would depend on the
  // directory's.
  return a < b;
}

struct CloseStream {
  void operator()(DIR* stream) const { ::closedir(stream); }
};

// Only real sub-folders are entered, so the walk stays inside the folder's own tree however
// links point.
void listInto(Directory directory, const std::string& prefix, std::vector<std::string>& names,
              int depth) {
  const std::unique_ptr<DIR, CloseStream> stream(::fdopendir(directory.fd()));
  if (!stream) return;
  directory.release();  // the stream closes it
  const int fd = ::dirfd(stream.get());
  std::vector<std::string> presets;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string file = entry->d_name;
    unsigned char type = entry->d_type;
    struct stat info {};
    if (type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      if (validSegment(file)) folders.push_back(file);
      continue;
    }
    // A link to a folder is no preset and no sub-folder; a link to a file is listed as the
    // preset it leads to.
    if (type == DT_LNK && ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
      continue;
    }
    const fs::path path(file);
    if (hasPresetExtension(path)) {
      const std::string stem = path.stem().string();
      if (validSegment(stem)) presets.push_back(stem);
    }
  }
  std::sort(presets.begin(), presets.end(), listedBefore);
  std::sort(folders.begin(), folders.end(), listedBefore);
  for (const std::string& stem : presets) names.push_back(prefix + stem);
  if (depth >= kMaxDepth) return;
  for (const std::string& folder : folders) {
    Directory sub = openSubFolder(fd, folder.c_str());
    if (sub.valid()) listInto(std::move(sub), prefix + folder + "/", names, depth + 1);
  }
}

}  // namespace

std::vector<uint8_t> encode(const std::string& name, const std::vector<Value>& values) {
  std::vector<Value> kept;
  kept.reserve(values.size());
  for (const Value& v : values) {
    if (v.id != ParamIndex::Bypass && std::isfinite(v.value)) kept.push_back(v);
  }
  const std::vector<uint8_t> blob =
      state::write(kept, state::View{}, state::PresetRef{}, analyzer::Settings{}, nullptr);

  std::vector<uint8_t> bytes;
  bytes.reserve(kHeaderBytes + name.size() + blob.size());
  putU32(bytes, kMagic);
  putU32(bytes, kVersion);
  putU32(bytes, static_cast<uint32_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.insert(bytes.end(), blob.begin(), blob.end());
  return bytes;
}

int32_t decode(const uint8_t* bytes, std::size_t size, std::string& name,
               std::vector<Value>& values) {
  if (!bytes || size < kHeaderBytes) return -1;
  if (getU32(bytes) != kMagic || getU32(bytes + 4) != kVersion) return -1;
  const uint64_t nameLength = getU32(bytes + 8);
  // Compared with the bytes left after the header, which can't underflow because size is at least
  // 12 here. With size 20, a name length of 8 passes and 9 is refused.
  if (nameLength > size - kHeaderBytes) return -1;
  const std::size_t blobStart = kHeaderBytes + static_cast<std::size_t>(nameLength);

  // Read into a local first, so that a refusal further down leaves the caller's values as they
  // were.
  std::vector<Value> read;
  const int32_t blobLength =
      state::read(bytes + blobStart, size - blobStart, read, nullptr, nullptr, nullptr, nullptr);
  if (blobLength < 0) return -1;
  // The length is the result: a blob too long to report is refused.
  const uint64_t total = static_cast<uint64_t>(blobStart) + static_cast<uint64_t>(blobLength);
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;

  // encode leaves Bypass out, but a blob from elsewhere may contain it, so it is dropped here as
  // well.
  read.erase(std::remove_if(read.begin(), read.end(),
                            [](const Value& v) { return v.id == ParamIndex::Bypass; }),
             read.end());
  name.assign(reinterpret_cast<const char*>(bytes + kHeaderBytes),
              static_cast<std::size_t>(nameLength));
  values = std::move(read);
  return static_cast<int32_t>(total);
}

std::string userFolder() {
  if (const char* dir = std::getenv("ORVANE_PRESET_DIR")) return dir;
  // A relative HOME would put the folder under whatever directory the host runs in.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.vst3/presets/Valdrun Forge/Orvane EQ";
}

bool readAll(const std::string& path, std::vector<uint8_t>& bytes) {
  return readAt(AT_FDCWD, path, bytes);
}

void createFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
}

std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  Directory top = openFolder(folder);
  if (top.valid()) listInto(std::move(top), std::string(), names, 0);
  return names;
}

bool load(const std::string& folder, const std::string& name, std::vector<Value>& values) {
  if (folder.empty() || !inside(name)) return false;
  const Directory holder = holderOf(folder, name, false);
  return holder.valid() && readPreset(holder.fd(), leafOf(name), values);
}

bool save(const std::string& folder, const std::string& name, const std::vector<Value>& values) {
  if (folder.empty() || !inside(name)) return false;
  const Directory holder = holderOf(folder, name, true);
  if (!holder.valid()) return false;
  const std::string target = leafOf(name);
  const std::string temp = target + ".part";
  if (!writeTemporary(holder.fd(), temp, encode(afterLastSlash(name), values))) return false;
  if (::renameat(holder.fd(), temp.c_str(), holder.fd(), target.c_str()) == 0) return true;
  ::unlinkat(holder.fd(), temp.c_str(), 0);
  return false;
}

std::string rename(const std::string& folder, const std::string& oldName, const std::string& text) {
  const std::string clean = cleanName(text);
  std::vector<Value> values;
  if (clean.empty() || !load(folder, oldName, values)) return {};
  const std::string target = folderPart(oldName) + clean;
  if (target == oldName) return oldName;
  const Directory holder = holderOf(folder, oldName, false);
  if (!holder.valid()) return {};

  const std::string from = leafOf(oldName);
  // A case-only change keeps the name only when the system sees one file under both names
  // (a case-insensitive file system); elsewhere the other-case name is another preset.
  bool caseOnly = false;
  if (lowerAscii(target) == lowerAscii(oldName)) {
    struct stat a {
    }, b{};
    caseOnly = ::fstatat(holder.fd(), from.c_str(), &a, 0) == 0 &&
               ::fstatat(holder.fd(), leafOf(target).c_str(), &b, 0) == 0 && sameFile(a, b);
  }
  const std::string newName =
      caseOnly ? target : folderPart(oldName) + freeStem(holder.fd(), clean);
  const std::string to = leafOf(newName);
  const bool moved = caseOnly ? ::renameat(holder.fd(), from.c_str(), holder.fd(), to.c_str()) == 0
                              : moveNoReplace(holder.fd(), from, to);
  if (!moved) return {};
  save(folder, newName, values);  // the stored name follows; the moved file is kept if this fails
  return newName;
}

bool remove(const std::string& folder, const std::string& name) {
  if (folder.empty() || !inside(name)) return false;
  const Directory holder = holderOf(folder, name, false);
  if (!holder.valid()) return false;
  const std::string file = leafOf(name);
  struct stat own {};
  if (::fstatat(holder.fd(), file.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link is listed as the preset it leads to; deleting that preset removes the link only,
  // never its target.
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    if (::fstatat(holder.fd(), file.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      return false;
    }
  } else if (!S_ISREG(own.st_mode)) {
    return false;
  }
  return ::unlinkat(holder.fd(), file.c_str(), 0) == 0;
}

std::string import(const std::string& folder, const std::string& path, std::vector<Value>& values) {
  if (folder.empty() || !hasPresetExtension(fs::path(path))) return {};
  std::vector<uint8_t> bytes;
  std::vector<Value> read;
  std::string storedName;
  if (!readAll(path, bytes) || decode(bytes.data(), bytes.size(), storedName, read) < 0) return {};

  // Only a listed file keeps its name: one reached through a linked folder is copied in.
  struct stat dropped {};
  if (::stat(path.c_str(), &dropped) == 0) {
    for (const std::string& name : list(folder)) {
      const Directory holder = holderOf(folder, name, false);
      struct stat listed {};
      if (holder.valid() && ::fstatat(holder.fd(), leafOf(name).c_str(), &listed, 0) == 0 &&
          sameFile(dropped, listed)) {
        values = std::move(read);
        return name;
      }
    }
  }

  std::string stem = cleanName(fs::path(path).stem().string());
  if (stem.empty()) stem = kImportedName;
  createFolder(folder);
  const Directory top = openFolder(folder);
  if (!top.valid()) return {};
  const std::string newName = freeStem(top.fd(), stem);
  // The bytes just checked are what lands in the folder, published complete and never over
  // another file.
  const std::string target = leafOf(newName);
  const std::string temp = target + ".part";
  if (!writeTemporary(top.fd(), temp, bytes)) return {};
  if (!moveNoReplace(top.fd(), temp, target)) {
    ::unlinkat(top.fd(), temp.c_str(), 0);
    return {};
  }
  values = std::move(read);
  return newName;
}

std::string cleanName(const std::string& text) {
  static constexpr char kRefused[] = "<>:\"/\\|?*";
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (std::find(std::begin(kRefused), std::end(kRefused) - 1, c) != std::end(kRefused) - 1) {
      continue;
    }
    kept.push_back(c);
  }
  const auto trimmed = [](char c) { return c == ' ' || c == '.'; };
  std::size_t begin = 0;
  std::size_t end = kept.size();
  while (begin < end && trimmed(kept[begin])) ++begin;
  // Longer than a file name can take, the name would fail to save: cut it, at the start of a
  // character (a continuation byte is 10xxxxxx), then trim the cut end again.
  if (end - begin > kMaxNameBytes) {
    end = begin + kMaxNameBytes;
    while (end > begin && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
  }
  while (end > begin && trimmed(kept[end - 1])) --end;
  return kept.substr(begin, end - begin);
}

std::string freeName(const std::string& folder, const std::string& name) {
  if (folder.empty() || !inside(name)) return name;
  const Directory holder = holderOf(folder, name, false);
  if (!holder.valid()) return name;
  return folderPart(name) + freeStem(holder.fd(), afterLastSlash(name));
}

state::PresetRef step(const state::PresetRef& ref, const std::vector<std::string>& names,
                      int direction) {
  const std::vector<Factory>& factories = factory();
  const int64_t factoryCount = static_cast<int64_t>(factories.size());
  const int64_t total = factoryCount + static_cast<int64_t>(names.size());
  const int64_t d = direction < 0 ? -1 : 1;

  // Index into the factory presets followed by the user names; it stays negative when ref is in
  // neither.
  int64_t position = -1;
  if (ref.kind == 1) {
    position = findFactory(ref.name);
  } else if (ref.kind == 2) {
    const auto it = std::find(names.begin(), names.end(), ref.name);
    if (it != names.end()) position = factoryCount + (it - names.begin());
  }
  // Adding total before the second remainder is needed because % keeps the sign in C++. With 13
  // presets, stepping back from 0 gives -1, then 12, and stepping on from 12 gives 0.
  const int64_t next =
      position >= 0 ? ((position + d) % total + total) % total : (d > 0 ? 0 : total - 1);
  if (next < factoryCount) return {1, factories[static_cast<std::size_t>(next)].name};
  return {2, names[static_cast<std::size_t>(next - factoryCount)]};
}

}  // namespace orvane::presets
