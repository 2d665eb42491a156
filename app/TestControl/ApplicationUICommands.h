#pragma once
// Command lines (MOXICAM_APP_COMMANDS) that work the broadcast switch and the installer window
// as a click does, for a test or a script that drives the running application:
//   "broadcast on" / "broadcast off"    sets the main window's broadcast switch
//   "installer show"                    the Moxicam menu's installer item
//   "installer install <file name>"     a payload row's Install button; "remove" its Remove
//   "installer rows"                    prints each row's texts
//   "controls <channel>"                prints what each of the channel's video and audio
//                                       controls shows: "control <channel> <key path> <value>",
//                                       and a pop-up button's items: "item <channel> <key path>
//                                       <title>"
//   "control <channel> <key path> <value>"  sets the control bound to the key path as the user
//                                       does: a slider moved to the number, a pop-up button's
//                                       item of that title chosen, a check box clicked to 0 or 1
// Each command prints "done <command>" (standard output) once handled, or says on standard
// error why it could not be.
#include <string>

namespace ApplicationUICommands {

// False when the line is none of these commands.
bool perform(const std::string& line);

}  // namespace ApplicationUICommands
