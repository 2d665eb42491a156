#pragma once
// The command lines another program (a test, tools/run) drives the running application with,
// read from standard input only when MOXICAM_APP_COMMANDS is set:
//   "channel N"         sends channel N's menu item action (1 to 8)
//   "bind channel N"    sets the selection as a control bound to it does
//   "camera N NAME"     picks channel N's camera by name as its camera menu does, and prints
//                       "channel N camera NAME" with the camera it then has
//   "keyed frames"      prints "keyed frames" and how many frames each channel has keyed so far,
//                       channel 1 first: what a benchmark reads each monitor's rate from
//   "quit"              quits as the Quit menu item does
// and the commands that work the windows' controls (ApplicationUICommands.h).
namespace ApplicationCommands {

// Starts reading the lines on a thread of its own, when MOXICAM_APP_COMMANDS is set.
void startInput();

}  // namespace ApplicationCommands
