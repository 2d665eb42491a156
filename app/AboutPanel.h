#pragma once
// The About panel that the Moxicam menu's About item opens: the application's name, its version
// and the version of the project that built it, and what it does. One panel, made when first
// shown; Esc, Ctrl+W or its close button closes it.
class NSPanel;
class NSObject;

namespace AboutPanel {

// The panel, made on the first call.
NSPanel* panel();
// Shows the panel in front, in the middle of the screen.
void show(NSObject* sender);

}  // namespace AboutPanel
