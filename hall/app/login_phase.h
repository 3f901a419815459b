// The seam between the hall's start-up and its login dialog. The start-up installs a factory that makes the
// login layer's dialog (the login layer sits below and never includes this header); the login phase runs the
// dialog modeless until it posts the quit (ui::PostQuit) when it closes, having set GetApp()->loggedIn when
// the hall is to open.
#pragma once

#include <functional>
#include <memory>

#include "ui/dialog.h"

// Makes the dialog and shows it with the given show state; null when it cannot be made.
using LoginDialogFactory = std::function<std::unique_ptr<ui::Dialog>(int showCommand)>;

void SetLoginDialogFactory(LoginDialogFactory factory);
bool HasLoginDialogFactory();
