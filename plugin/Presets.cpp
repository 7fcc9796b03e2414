/*
 * Packs preset values into blobs, unpacks them, and manages the files that hold them in a folder
 * tree. A preset name passes through inside before load, save or remove builds a path from it with
 * fileOf. Reading runs from readAll to decode, which hands over its results only when the whole
 * blob was accepted. Writing goes to a ".part" file first and is then renamed into place. rename
 * and import pick a name with freeName, but that is only a look at the folder, so moveNoReplace
 * makes the final check at the moment of the move.
 */
#include "plugin/Presets.h"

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

std::string fileOf(const std::string& folder, const std::string& name) {
  return folder + "/" + name + kExtension;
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

// Writes a fresh temporary file (never through a link that sits in its place) and flushes it,
// so that a rename publishes complete content. Leaves no file behind on failure.
bool writeTemporary(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // Looks at the entry itself, so a link is unlinked below and its target is not touched.
  const fs::file_status old = fs::symlink_status(path, ec);
  if (fs::exists(old)) {
    if (fs::is_directory(old) || ::unlink(path.c_str()) != 0) return false;
  }
  // O_EXCL makes the open fail if something has appeared at this path since the unlink, so an
  // existing file is never written into.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = writeEverything(fd, bytes) && ::fsync(fd) == 0;
  // Closed whether or not the write succeeded, so the descriptor is not leaked; an error reported
  // only by close also discards the file.
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  ::unlink(path.c_str());
  return false;
}

// Moves from to to unless to exists, in one step where the file system allows.
bool moveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Only errors that can mean the flag is unsupported lead to the fallback. Others, such as EEXIST
  // for a taken target, are the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No RENAME_NOREPLACE here: a hard link also refuses an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // For a moment the file has both names. If the old one can't be removed, the new one is
  // withdrawn, so the preset does not end up listed twice.
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());
  return false;
}

bool readFile(const std::string& path, std::vector<Value>& values) {
  std::vector<uint8_t> bytes;
  if (!readAll(path, bytes)) return false;
  std::string storedName;
  return decode(bytes.data(), bytes.size(), storedName, values) >= 0;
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

void listInto(const fs::path& directory, const std::string& prefix,
              std::vector<std::string>& names, int depth) {
  std::vector<std::string> presets;
  std::vector<std::string> folders;
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  // A folder that can't be opened adds nothing, and an error midway ends the loop with the entries
  // gathered so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code statusError;
    // This status follows links, so a linked folder is entered like a real one; the depth limit is
    // what ends a cycle of links.
    const fs::file_status status = it->status(statusError);
    if (fs::is_directory(status)) {
      const std::string folder = path.filename().string();
      if (validSegment(folder)) folders.push_back(folder);
    } else if (hasPresetExtension(path)) {
      const std::string stem = path.stem().string();
      if (validSegment(stem)) presets.push_back(stem);
    }
  }
  std::sort(presets.begin(), presets.end(), listedBefore);
  std::sort(folders.begin(), folders.end(), listedBefore);
  for (const std::string& stem : presets) names.push_back(prefix + stem);
  // The top folder has depth 0, and a folder's own presets are added before this check. So
  // "a/b/c/d/Kick" is listed, while "a/b/c/d/e/Kick" is not.
  if (depth >= kMaxDepth) return;
  for (const std::string& folder : folders) {
    listInto(directory / folder, prefix + folder + "/", names, depth + 1);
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
  // A NUL would end the C string early, and open would then see a shorter path than the one given.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // Non-blocking open: a FIFO or device is only looked at, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Checks the open descriptor rather than the path, so the file examined is the one that is read
  // even if the path is replaced meanwhile.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<uint64_t>(info.st_size) <= kMaxFileBytes;
  std::vector<uint8_t> gathered;
  if (ok) {
    // The reported size is only a hint for the allocation; the loop reads until end of file,
    // whatever the size was at the check.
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

void createFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
}

std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  if (!folder.empty()) listInto(fs::path(folder), std::string(), names, 0);
  return names;
}

bool load(const std::string& folder, const std::string& name, std::vector<Value>& values) {
  if (folder.empty() || !inside(name)) return false;
  return readFile(fileOf(folder, name), values);
}

bool save(const std::string& folder, const std::string& name, const std::vector<Value>& values) {
  if (folder.empty() || !inside(name)) return false;
  const std::string target = fileOf(folder, name);
  // The temporary sits beside the target, so the rename stays within one directory. Its last
  // extension is ".part", which keeps it out of list.
  const std::string temp = target + ".part";
  std::error_code ec;
  // The error is not examined: if the folder is still missing, opening the temporary fails and
  // save returns false.
  fs::create_directories(fs::path(target).parent_path(), ec);
  // Only the last part of the name is stored in the blob: "Drums/Kick" is written as "Kick".
  if (!writeTemporary(temp, encode(afterLastSlash(name), values))) return false;
  if (::rename(temp.c_str(), target.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

std::string rename(const std::string& folder, const std::string& oldName,
                   const std::string& text) {
  const std::string clean = cleanName(text);
  std::vector<Value> values;
  // Loading first checks oldName, refuses a file that doesn't decode, and supplies the values for
  // the rewrite at the end.
  if (clean.empty() || !load(folder, oldName, values)) return {};
  // The cleaned text has no slash, so the preset stays in its sub-folder: "Drums/Kick" with the
  // text "Snare" becomes "Drums/Snare".
  const std::string target = folderPart(oldName) + clean;
  if (target == oldName) return oldName;

  const std::string from = fileOf(folder, oldName);
  // A case-only change keeps the name only when the system sees one file under both names
  // (a case-insensitive file system); elsewhere the other-case name is another preset.
  bool sameFile = false;
  if (lowerAscii(target) == lowerAscii(oldName)) {
    std::error_code ec;
    sameFile = fs::equivalent(from, fileOf(folder, target), ec) && !ec;
  }
  // When both names lead to one file, freeName would find the preset itself and number it, turning
  // "Kick" into "kick (2)" instead of "kick".
  const std::string newName = sameFile ? target : freeName(folder, target);
  const std::string to = fileOf(folder, newName);
  // The plain rename is needed in the same-file case because the target already exists there, as
  // the preset itself, and moveNoReplace is meant to refuse that.
  const bool moved = sameFile ? ::rename(from.c_str(), to.c_str()) == 0 : moveNoReplace(from, to);
  if (!moved) return {};
  save(folder, newName, values);  // the stored name follows; the moved file is kept if this fails
  return newName;
}

bool remove(const std::string& folder, const std::string& name) {
  if (folder.empty() || !inside(name)) return false;
  const std::string path = fileOf(folder, name);
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(path, ec);
  if (ec) return false;
  // A link is listed as the preset it leads to; deleting that preset removes the link only,
  // never its target.
  if (fs::is_symlink(own)) {
    std::error_code targetError;
    if (fs::is_directory(fs::status(path, targetError))) return false;
  } else if (!fs::is_regular_file(own)) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

std::string import(const std::string& folder, const std::string& path,
                   std::vector<Value>& values) {
  if (folder.empty() || !hasPresetExtension(fs::path(path))) return {};
  std::vector<uint8_t> bytes;
  std::vector<Value> read;
  std::string storedName;
  if (!readAll(path, bytes) || decode(bytes.data(), bytes.size(), storedName, read) < 0) return {};

  for (const std::string& name : list(folder)) {
    std::error_code ec;
    // Compares the files themselves, not the path text, so a listed preset reached by another path
    // or through a link is recognised and not copied again.
    if (fs::equivalent(path, fileOf(folder, name), ec) && !ec) {
      values = std::move(read);
      return name;
    }
  }

  std::string stem = cleanName(fs::path(path).stem().string());
  if (stem.empty()) stem = kImportedName;
  // A copy always lands at the top level. Its bytes are not re-encoded, so the name stored inside
  // may differ from the file's; load ignores the stored one.
  const std::string newName = freeName(folder, stem);
  createFolder(folder);
  // The bytes just checked are what lands in the folder, published complete and never over
  // another file.
  const std::string target = fileOf(folder, newName);
  const std::string temp = target + ".part";
  if (!writeTemporary(temp, bytes)) return {};
  if (!moveNoReplace(temp, target)) {
    ::unlink(temp.c_str());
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
    // The end is moved back by one to leave the literal's terminating NUL out of the search.
    if (std::find(std::begin(kRefused), std::end(kRefused) - 1, c) != std::end(kRefused) - 1) {
      continue;
    }
    kept.push_back(c);
  }
  // Trimming comes after the removal, so that spaces and dots uncovered by it go too: " Kick:
  // Tight.?" becomes " Kick Tight." and then "Kick Tight". Text made only of dots, such as "..",
  // ends up empty.
  const auto trimmed = [](char c) { return c == ' ' || c == '.'; };
  std::size_t begin = 0;
  std::size_t end = kept.size();
  while (begin < end && trimmed(kept[begin])) ++begin;
  while (end > begin && trimmed(kept[end - 1])) --end;
  return kept.substr(begin, end - begin);
}

std::string freeName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A dangling link counts as taken: creating the file there would fail anyway.
  const auto taken = [&folder](const std::string& candidate) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fileOf(folder, candidate), ec));
  };
  if (!taken(name)) return name;
  // With "Kick" and "Kick (2)" present, "Kick" gives "Kick (3)". The name is not reserved, so a
  // caller must still move its file without replacing.
  for (uint64_t n = 2;; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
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
