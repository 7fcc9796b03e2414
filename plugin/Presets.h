#pragma once
// User presets: ".orvanepreset" files in the user preset folder and its sub-folders, each
// holding an "OVPR" preset blob, and the blob itself (also the framework's factory-preset
// chunk).
//
// A user preset's name is its path below the folder without the extension, with '/' between
// sub-folders and the stem ("Drums/Kick Tight"). Names come from typed text, dropped files and
// host projects, so every operation checks them and touches nothing outside the folder.
// The folder is the tree of real sub-folders under it: a link to a folder below it is neither
// listed, entered nor written through (the folder itself may be reached through links); a
// link to a preset file is a preset.
// Failures are results (false, -1, empty); file-system errors never escape, and a failed
// operation leaves the folder's files as they were.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/State.h"

namespace orvane::presets {

inline constexpr char kExtension[] = ".orvanepreset";
// A preset file larger than this is not read.
inline constexpr std::size_t kMaxFileBytes = 1048576;

// "OVPR", uint32 1, uint32 name length, the name, then a state blob holding only a PARM chunk
// with the values in order. Bypass (id 2) and non-finite values are left out: a preset never
// carries Bypass, and a missing id loads as its default.
std::vector<uint8_t> encode(const std::string& name, const std::vector<state::Value>& values);

// Reads a preset blob from the first size bytes (bytes after the blob are not looked at): its
// length, or -1 with name and values untouched. values receives the stored values without
// id 2; any chunk of the inner state blob other than PARM is ignored.
int32_t decode(const uint8_t* bytes, std::size_t size, std::string& name,
               std::vector<state::Value>& values);

// ORVANE_PRESET_DIR unchanged when set (even empty), else HOME + "/.vst3/presets/Valdrun Forge/
// Orvane EQ" (where Linux hosts look for a plug-in's presets) when HOME is an absolute path,
// else empty. An empty folder disables every file operation.
std::string userFolder();

// Reads a whole regular file of at most kMaxFileBytes into bytes (replaced): false, with bytes
// untouched, for anything else. Never blocks on a FIFO or device, and refuses a file that
// grows past the limit while it is read.
bool readAll(const std::string& path, std::vector<uint8_t>& bytes);

// Creates the folder with its parents; errors are ignored.
void createFolder(const std::string& folder);

// The preset names: a folder's own presets before those of its sub-folders, each group
// sorted ignoring ASCII case; real sub-folders are followed four levels deep. Entries whose
// names could not be used by the other operations are left out.
std::vector<std::string> list(const std::string& folder);

// Reads the preset's values (the stored name is not used: the name is the file's).
bool load(const std::string& folder, const std::string& name, std::vector<state::Value>& values);

// Writes the preset through a temporary file renamed over the old one, so the file is
// replaced in one step; on failure the old file stays and no temporary is left.
bool save(const std::string& folder, const std::string& name,
          const std::vector<state::Value>& values);

// Gives preset oldName the cleaned typed text as its new name in the same sub-folder: the new
// name (numbered when taken), or empty with nothing changed. Never replaces another file.
std::string rename(const std::string& folder, const std::string& oldName, const std::string& text);

// Deletes the preset's file when it is a regular file, or the link when it is a symbolic link
// (not to a folder; its target is kept); whether anything was deleted.
bool remove(const std::string& folder, const std::string& name);

// Takes a ".orvanepreset" file from anywhere: a file already listed in the folder keeps its
// name; any other (one reached through a linked folder too) is copied to the top level under
// a free name. The preset's name, or empty.
std::string import(const std::string& folder, const std::string& path,
                   std::vector<state::Value>& values);

// The name used when a dropped file's stem cleans to nothing.
inline constexpr char kImportedName[] = "Imported";

// The longest name cleanName gives, in bytes: with a number, the extension and a temporary's
// suffix it stays well inside the 255 bytes a file name may have.
inline constexpr std::size_t kMaxNameBytes = 128;

// Typed text as a preset name: no bytes below 0x20, none of < > : " / \ | ? *, no spaces or
// dots at either end, at most kMaxNameBytes bytes (cut before a whole UTF-8 character). May be
// empty.
std::string cleanName(const std::string& text);

// name, or name + " (n)" for the first n = 2, 3, ... whose file does not exist; name itself
// when it could not be saved (outside the folder, or through a linked folder).
std::string freeName(const std::string& folder, const std::string& name);

// The preset before (direction -1) or after (+1) ref in the factory presets followed by the
// user names, wrapping; from a preset not in the list, +1 gives the first and -1 the last.
state::PresetRef step(const state::PresetRef& ref, const std::vector<std::string>& names,
                      int direction);

}  // namespace orvane::presets
