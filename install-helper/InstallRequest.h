#pragma once
// What the helper agrees to do as root: only its own executable runs privileged, and a request
// names one of the install locations, a plug-in bundle that the application bundle shipping
// the helper carries among its payloads, and the system root to install under. Anything else
// is refused before anything is touched.
#include <string>
#include <vector>

#include <Foundation/Foundation.h>

#include "CheckedPayload.h"

namespace InstallRequest {

// The helper's own executable, with links resolved.
std::string selfPath();
// The application bundle that ships the tool at `toolPath`: the nearest enclosing ".app"
// folder, else the tool's own folder.
std::string applicationBundleOfTool(const std::string& toolPath);

// The folders of the application bundle that hold payloads: Contents/PlugIns,
// Contents/Resources and Contents/Helpers of an ".app", else the tool's own folder (the build's
// products, laid out as a system root).
std::vector<std::string> payloadFolders(const std::string& applicationBundle);

// The install root a request names: the explicit one when given, else $MOXICAM_ROOT, else the
// machine's system root "/". Only the unprivileged start reads the environment: sudo and pkexec
// reset it, and a privileged process must not take its root from a variable its caller set.
std::string requestedRoot(const char* explicitRoot);
// Null when the root may be installed under: an absolute path without "." or ".." that is not
// inside the application bundle, where its owner could change what root installs. Whether its
// folders can be trusted is for the privileged copy to check on the way down.
NSString* refusalOfRoot(const std::string& root, const std::string& applicationBundle);
// Whether the root is a real folder (not a link) that the caller, not being root, owns: then
// the caller can already write everything under it, and the work is done as the caller with no
// right asked for. Whether the folders down to the destination can be trusted is checked on
// the way down, as for root.
bool isCallersOwnRoot(const std::string& root);
// The root without trailing slashes ("/" stays "/").
std::string normalizedRoot(const std::string& root);

// Null when `toolPath` names the helper itself (`selfPath`); else why it is refused.
NSString* refusalOfToolPath(const char* toolPath, const std::string& selfPath);

// The payload's destination at the location, or null with why the request is refused in
// *refusal: a payload path with a control character, an unknown location, a payload whose name could leave
// the location's folder, a payload that does not exist, does not lie directly in one of the application
// bundle's payload folders, or is not a plug-in bundle (a real folder named like one, .plugin, .driver,
// .component, .bundle or .kext, with a Contents/Info.plist): an application is none. The
// location's folders lie under `root`, an install root that passed `refusalOfRoot`, whatever
// the process's environment names. With `checked`, the payload's folder as it was checked,
// reached from "/" without following a link, is handed over open for the copy.
NSString* destination(NSString* location, NSString* payload, const std::string& applicationBundle,
                      const std::string& root, NSString** refusal, CheckedPayload* checked = nullptr);

}  // namespace InstallRequest
