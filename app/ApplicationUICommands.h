#pragma once
// Command lines (MOXICAM_APP_COMMANDS) that work the broadcast switch and the installer window
// as a click does, for a test or a script that drives the running application:
//   "broadcast on" / "broadcast off"    sets the main window's broadcast switch
//   "installer show"                    the Moxicam menu's installer item
//   "installer install <file name>"     a payload row's Install button; "remove" its Remove
//   "installer rows"                    prints each row's texts
// Each command prints "done <command>" (standard output) once handled, or says on standard
// error why it could not be.
#include <string>

namespace ApplicationUICommands {

// False when the line is none of these commands.
bool perform(const std::string& line);

}  // namespace ApplicationUICommands
