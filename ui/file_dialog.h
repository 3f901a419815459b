// The toolkit's open and save file dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace ui {

struct FileFilter {
  std::u16string name;
  std::vector<std::u16string> patterns;  // "*.txt"
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Reads a Win32 filter text: pairs of name and pattern list separated by '|' or zero units, patterns
// separated by ';' ("Text|*.txt;*.log|All|*.*"). A lone pattern list serves as its own name.
std::vector<FileFilter> ParseFileFilter(std::u16string_view text);

struct FileDialogOptions {
  Handle owner = kNoWindow;
  std::u16string title;
  std::u16string initialName;    // preset file name, may hold a folder part
  std::u16string initialFolder;  // empty: the current directory
  std::vector<FileFilter> filters;
  bool mustExist = true;         // open: the chosen file and its folder must exist
  bool confirmOverwrite = true;  // save: asks before replacing a file
};

// The chosen path, or nothing when cancelled.
std::optional<std::u16string> OpenFileDialog(const FileDialogOptions& options);
std::optional<std::u16string> SaveFileDialog(const FileDialogOptions& options);

}  // namespace ui
