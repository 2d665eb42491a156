/*
 * Wraps an FSRef plus a latent path (slash-separated text below that folder), so a reference can
 * name an item that may not exist yet. Each Construct resets through Empty and then fills mState
 * from the State_ bits. Queries and changes that need the item itself first normalise a copy,
 * which turns folder plus latent path into the item's own FSRef when the item exists. Creating or
 * renaming moves the object to the new item, and FileDelete turns it back into parent plus name.
 * Paths come from FSRefMakePath with the latent path appended, and names pass between UTF-8 and
 * HFS Unicode through LHFSUnicodeName.
 */
#include "LFSRef.h"

#include <Carbon/Folders.h>
#include <Carbon/TextEncodingConverter.h>

#include <climits>
#include <cstring>
#include <vector>

#include "CoreMachDebug.h"
#include "FSRefValidity.h"
#include "SystemFramework.h"

namespace {

// Path buffers belong to each call: references are used from several threads.
constexpr size_t kPathBufferSize = 4096;

// Looks up one existing child of folder by name; an empty or unconvertible name fails before the
// File Manager is asked.
bool refOfName(const FSRef& folder, const std::string& name, FSRef& item) {
  LHFSUnicodeName unicodeName;
  if (!unicodeName.Construct(name) || unicodeName.IsEmpty()) return false;
  return FSMakeFSRefUnicode(&folder, unicodeName.length, unicodeName.unicode, kTextEncodingMacRoman, &item) ==
         noErr;
}

// Splits on every slash and keeps empty pieces, so there is always at least one element: "a/b"
// gives {"a","b"}, "" gives {""} and "a/" gives {"a",""}.
std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    components.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

// Reads the 16 Finder-info bytes of the catalogue record as a FileInfo, which is where type and
// creator are taken from.
FileInfo fileInfoOf(const FSCatalogInfo& info) {
  FileInfo fileInfo;
  std::memcpy(&fileInfo, info.finderInfo, sizeof fileInfo);
  return fileInfo;
}

}  // namespace

LFSRef::LFSRef(const char* unix_path) { Construct(unix_path); }

LFSRef::LFSRef(const LFSRef& other, bool normalize) { Construct(other, normalize); }

// Every Construct starts here, so a failure part way through leaves an invalid, empty reference
// rather than a mix of old and new fields.
void LFSRef::Empty() {
  mState = State_Invalid;
  std::memset(&mFSRef, 0, sizeof mFSRef);
  mLatentPath.clear();
}

const char* LFSRef::StateName(UInt32 state) {
  switch (state) {
    case State_Invalid:
      return "State_Invalid '0'";
    case State_Exists:
      return "State_Exists '1'";
    case State_HasLatentPath:
      return "State_HasLatentPath '2'";
    case State_ExistsWithLatentPath:
      return "State_ExistsWithLatentPath '3'";
    default:
      return "????";
  }
}

// Only a reference whose catalogue entry can still be read is accepted; any failure leaves the
// object emptied.
bool LFSRef::Construct(const FSRef* theFileRef) {
  Empty();
  if (!VERIFY(theFileRef)) return false;
  if (!VERIFY(bool_FSRef_IsValid(*theFileRef))) return false;
  mFSRef = *theFileRef;
  mState = State_Exists;
  return true;
}

// A C-string name is taken whenever it is given, even empty; a std::string only when it has
// text.
bool LFSRef::Construct(const FSRef* parent, const char* name) {
  // Construct(parent) clears any previous latent path, so the name given here is the only one
  // kept.
  if (!VERIFY(Construct(parent))) return false;
  if (name) {
    mLatentPath = name;
    mState |= State_HasLatentPath;
  }
  return true;
}

bool LFSRef::Construct(const FSRef* parent, const std::string& name) {
  return Construct(parent, name.empty() ? nullptr : name.c_str());
}

// An empty name converts to an empty UTF-8 string and so, through the std::string overload, gives
// a reference with no latent path.
bool LFSRef::Construct(const FSRef* parent, const LHFSUnicodeName& name) {
  std::string utf8;
  if (!VERIFY(name.GetUnixPath(utf8))) {
    Empty();
    return false;
  }
  return Construct(parent, utf8);
}

// The deepest folder of the path that exists becomes the reference, the rest of the path its
// latent path, whether or not that rest exists.
bool LFSRef::Construct(const char* unix_path) {
  Empty();
  if (!VERIFY(unix_path != nullptr && *unix_path)) return false;
  LUnixPath path(unix_path);
  std::string base;
  std::string name;
  bool resolved = false;
  Boolean out_is_directory = false;
  // Each pair the path yields is tried in turn, and every base that resolves overwrites the
  // reference and latent path, so the last one that resolves is kept.
  for (bool more = path.GetFirstPair(base, name); more; more = path.GetNextPair(base, name)) {
    FSRef ref;
    Boolean isDirectory = false;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(base.c_str()), &ref, &isDirectory) == noErr) {
      mFSRef = ref;
      mLatentPath = name;
      out_is_directory = isDirectory;
      resolved = true;
    }
  }
  if (!VERIFY(resolved)) {
    Empty();
    return false;
  }
  // A resolved item that is not a folder is only reported; the construction still succeeds.
  VERIFY(out_is_directory);
  // A path that resolves completely leaves no latent part and gives State_Exists.
  mState = mLatentPath.empty() ? State_Exists : State_ExistsWithLatentPath;
  return true;
}

// The result of Normalize is ignored: a reference whose item does not exist stays in its latent
// form and still counts as valid.
bool LFSRef::Construct(const LFSRef& other, bool normalize) {
  *this = other;
  if (normalize) Normalize();
  return IsValid();
}

bool LFSRef::Construct(const Data& data) {
  Empty();
  // Invalid data gives an empty reference; otherwise the stored state is taken as it is, and a
  // stored latent name is converted back to UTF-8.
  if (data.mState == State_Invalid) return false;
  mFSRef = data.mFSRef;
  mState = data.mState;
  if (data.mLatentPath.length > 0) {
    LHFSUnicodeName name;
    if (!VERIFY(name.Construct(data.mLatentPath)) || !VERIFY(name.GetUnixPath(mLatentPath))) {
      Empty();
      return false;
    }
  }
  return true;
}

bool LFSRef::GetData(Data& data) const {
  // Zeroing first gives unused name units and padding a fixed value, and leaves the latent name's
  // length at 0 when there is no latent path.
  std::memset(&data, 0, sizeof data);
  data.mFSRef = mFSRef;
  data.mState = UInt16(mState);
  if (!mLatentPath.empty()) {
    LHFSUnicodeName name;
    // A latent path that does not fit one HFS name, or cannot be converted, fails the whole call
    // even though the reference part is already written.
    if (!VERIFY(name.Construct(mLatentPath))) return false;
    data.mLatentPath = name;
  }
  return true;
}

bool LFSRef::Construct_cwd() {
  // One byte beyond PATH_MAX leaves room for the terminator; the directory is then resolved like
  // any other absolute path.
  char path[PATH_MAX + 1] = {};
  if (!VERIFY(SystemFramework::getcwd(path, sizeof path) != nullptr)) {
    Empty();
    return false;
  }
  return Construct(path);
}

bool LFSRef::FindExistingFolder(OSType folderType, FSVolumeRefNum domain) {
  Empty();
  FSRef ref;
  // With kDontCreateFolder a missing standard folder is a failure and is not made.
  if (!VERIFY_OSERR(FSFindFolder(domain, folderType, kDontCreateFolder, &ref))) return false;
  return Construct(&ref);
}

// The folder that holds the last component of the latent path: every component before it must
// be an existing folder. A file name on this system cannot hold a "/", so a latent path of
// several components is walked instead of being passed as one name.
bool LFSRef::ResolveLatentFolder(FSRef& folder, LHFSUnicodeName& leaf) const {
  // Example: latent path "a/b/c" walks "a" and then "b" below mFSRef and returns "c" as the leaf;
  // an empty piece, as in "a//c", fails the lookup.
  std::vector<std::string> components = componentsOf(mLatentPath);
  folder = mFSRef;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    FSRef next;
    if (!refOfName(folder, components[i], next)) return false;
    folder = next;
  }
  return leaf.Construct(components.back()) && !leaf.IsEmpty();
}

bool LFSRef::Normalize() {
  if (!bool_FSRef_IsValid(mFSRef)) return false;
  // A plain existing item has nothing to resolve.
  if (mState == State_Exists) return true;
  if (!VERIFY(!mLatentPath.empty())) return false;
  FSRef folder;
  LHFSUnicodeName leaf;
  if (!ResolveLatentFolder(folder, leaf)) return false;
  FSRef item;
  // When the item does not exist yet, this returns false and the reference keeps its latent form.
  if (FSMakeFSRefUnicode(&folder, leaf.length, leaf.unicode, kTextEncodingMacRoman, &item) != noErr)
    return false;
  // On success the folder and latent path are replaced by the item's own FSRef, with state
  // State_Exists.
  return VERIFY(Construct(&item));
}

bool LFSRef::ExistingItemRef(FSRef& item) const {
  // Normalises a copy so that const queries can reach the item; false while the item does not
  // exist.
  LFSRef normalized(*this, true);
  if (normalized.mState != State_Exists) return false;
  item = normalized.mFSRef;
  return true;
}

bool LFSRef::GetNormalizedRef(FSRef& out) const { return VERIFY(ExistingItemRef(out)); }

bool LFSRef::GetUnixPath(std::string& path) const {
  path.clear();
  if (!bool_FSRef_IsValid(mFSRef)) return false;
  // Every valid state except a bare State_HasLatentPath has the Exists bit.
  if (!VERIFY(HasState(State_Exists))) return false;
  char buffer[kPathBufferSize];
  if (!VERIFY_OSERR(FSRefMakePath(&mFSRef, reinterpret_cast<UInt8*>(buffer), sizeof buffer))) return false;
  path = buffer;
  if (HasState(State_HasLatentPath) && !mLatentPath.empty()) {
    // The slash is added only when missing, so root "/" with latent "a/b" gives "/a/b", and
    // "/Users/x" gives "/Users/x/a/b".
    if (path.empty() || path.back() != '/') path += '/';
    path += mLatentPath;
  }
  return true;
}

// Each thread has its own string, so that a caller's text changes only with its own next call.
const char* LFSRef::GetUnixPath() const {
  thread_local std::string path;
  // On failure the called overload has already cleared the string, so the caller gets "".
  GetUnixPath(path);
  return path.c_str();
}

bool LFSRef::GetUnixPath(LUnixPath& out) const {
  std::string path;
  if (!VERIFY(GetUnixPath(path))) return false;
  return out.Construct(path);
}

bool LFSRef::GetJustName(std::string& name) const {
  name.clear();
  std::string path;
  if (!VERIFY(GetUnixPath(path))) return false;
  return VERIFY(LUnixPath::GetPathJustName(path, name));
}

bool LFSRef::HasExtension(const char* ext) const {
  LUnixPath path;
  if (!VERIFY(GetUnixPath(path))) return false;
  return path.HasExtension(ext);
}

bool LFSRef::IsFolder() const {
  FSRef item;
  FSCatalogInfo info;
  // An item that does not exist yet counts as neither folder nor file.
  if (!ExistingItemRef(item)) return false;
  if (FSGetCatalogInfo(&item, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return false;
  return (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

bool LFSRef::IsFile() const {
  FSRef item;
  FSCatalogInfo info;
  if (!ExistingItemRef(item)) return false;
  if (FSGetCatalogInfo(&item, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return false;
  return (info.nodeFlags & kFSNodeIsDirectoryMask) == 0;
}

bool LFSRef::FileExists() const { return IsFile(); }

bool LFSRef::GetDateTimeModified(UTCDateTime& date) const {
  FSRef item;
  FSCatalogInfo info;
  // Dates come only from an existing item; a latent reference whose item is missing fails.
  if (!VERIFY(ExistingItemRef(item))) return false;
  if (!VERIFY_OSERR(FSGetCatalogInfo(&item, kFSCatInfoContentMod, &info, nullptr, nullptr, nullptr)))
    return false;
  date = info.contentModDate;
  return true;
}

bool LFSRef::GetDateTimeCreated(UTCDateTime& date) const {
  FSRef item;
  FSCatalogInfo info;
  if (!VERIFY(ExistingItemRef(item))) return false;
  if (!VERIFY_OSERR(FSGetCatalogInfo(&item, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr)))
    return false;
  date = info.createDate;
  return true;
}

bool LFSRef::GetFileTypeCreator(OSType& type, OSType& creator) const {
  FSRef item;
  FSCatalogInfo info;
  if (!VERIFY(ExistingItemRef(item))) return false;
  if (!VERIFY_OSERR(FSGetCatalogInfo(&item, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr)))
    return false;
  FileInfo fileInfo = fileInfoOf(info);
  type = fileInfo.fileType;
  creator = fileInfo.fileCreator;
  return true;
}

FILE* LFSRef::fopen(const char* mode) const {
  std::string path;
  // The path includes the latent part, so a file that does not exist yet can be opened; whether it
  // is made depends on mode.
  if (!VERIFY(GetUnixPath(path))) return nullptr;
  FILE* file = std::fopen(path.c_str(), mode);
  VERIFY(file != nullptr);
  return file;
}

bool LFSRef::chdir() const {
  std::string path;
  // Only an existing folder can become the working directory.
  if (!VERIFY(IsFolder())) return false;
  if (!VERIFY(GetUnixPath(path))) return false;
  return VERIFY(SystemFramework::chdir(path.c_str()) == 0);
}

bool LFSRef::operator==(const LFSRef& other) const {
  // Both sides are normalised first, so the same existing item reached as folder plus name or by
  // its own FSRef compares equal; the paths are then compared byte for byte.
  LFSRef mine(*this, true);
  LFSRef theirs(other, true);
  if (mine.mState != theirs.mState) return false;
  std::string myPath;
  std::string theirPath;
  if (!VERIFY(mine.GetUnixPath(myPath)) || !VERIFY(theirs.GetUnixPath(theirPath))) return false;
  return std::strcmp(myPath.c_str(), theirPath.c_str()) == 0;
}

bool LFSRef::GetLatentPath(std::string& path) const {
  path.clear();
  // Fails whenever the state lacks the latent bit.
  if (!VERIFY(HasState(State_HasLatentPath))) return false;
  path = mLatentPath;
  return true;
}

bool LFSRef::GetLatentPath(LHFSUnicodeName& name) const {
  if (!VERIFY(HasState(State_HasLatentPath))) return false;
  return VERIFY(name.Construct(mLatentPath));
}

bool LFSRef::GetLatentRef(LFSRef& out) const {
  if (!VERIFY(bool_FSRef_IsValid(mFSRef))) return false;
  // Already in parent-plus-name form, so it is copied as it is.
  if (mState == State_ExistsWithLatentPath) {
    out = *this;
    return true;
  }
  // Invalid or latent-only references cannot be split; callers normalise first, so an existing
  // item arrives here as State_Exists.
  if (mState != State_Exists) return false;
  FSCatalogInfo info;
  LHFSUnicodeName name;
  FSRef parent;
  // The catalogue gives the item's name and parent folder, so "/Users/x/f.txt" becomes folder
  // "/Users/x" with latent path "f.txt".
  if (!VERIFY_OSERR(FSGetCatalogInfo(&mFSRef, kFSCatInfoTextEncoding, &info, &name, nullptr, &parent)))
    return false;
  return VERIFY(out.Construct(&parent, name));
}

bool LFSRef::CreateItem(bool folder, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  // Only a latent reference can be created, and every folder the latent path names before its leaf
  // must already exist; none of them is made here.
  if (!VERIFY(HasState(State_ExistsWithLatentPath))) return false;
  FSRef parent;
  LHFSUnicodeName leaf;
  if (!VERIFY(ResolveLatentFolder(parent, leaf))) return false;
  FSRef made;
  OSErr status = folder ? FSCreateDirectoryUnicode(&parent, leaf.length, leaf.unicode, whichInfo, catalogInfo,
                                                   &made, nullptr, nullptr)
                        : FSCreateFileUnicode(&parent, leaf.length, leaf.unicode, whichInfo, catalogInfo,
                                              &made, nullptr);
  if (!VERIFY_OSERR(status)) return false;
  // On success the reference names the new item with state State_Exists.
  return VERIFY(Construct(&made));
}

bool LFSRef::CreateFile(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  return CreateItem(false, whichInfo, catalogInfo);
}

bool LFSRef::CreateFolder(FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  return CreateItem(true, whichInfo, catalogInfo);
}

bool LFSRef::CreateFile(OSType type, OSType creator) {
  // An existing file is refused. Type and creator go into the Finder info at creation and are set
  // again afterwards, which changes nothing when they already match.
  if (!VERIFY(!FileExists())) return false;
  FSCatalogInfo info{};
  FileInfo fileInfo{};
  fileInfo.fileType = type;
  fileInfo.fileCreator = creator;
  std::memcpy(info.finderInfo, &fileInfo, sizeof fileInfo);
  if (!VERIFY(CreateFile(kFSCatInfoFinderInfo, &info))) return false;
  return VERIFY(SetFileTypeCreator(type, creator));
}

bool LFSRef::SetFileTypeCreator(OSType type, OSType creator) {
  if (!VERIFY(FileExists())) return false;
  FSRef item;
  FSCatalogInfo info;
  if (!VERIFY(ExistingItemRef(item))) return false;
  if (!VERIFY_OSERR(FSGetCatalogInfo(&item, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr)))
    return false;
  FileInfo fileInfo = fileInfoOf(info);
  // The catalogue is written only when type or creator actually change.
  if (fileInfo.fileType == type && fileInfo.fileCreator == creator) return true;
  fileInfo.fileType = type;
  fileInfo.fileCreator = creator;
  std::memcpy(info.finderInfo, &fileInfo, sizeof fileInfo);
  return VERIFY_OSERR(FSSetCatalogInfo(&item, kFSCatInfoFinderInfo, &info));
}

bool LFSRef::RecreateFile(OSType type, OSType creator) {
  // A missing file is created; an existing one keeps its catalogue entry but loses the contents of
  // both forks.
  if (!FileExists()) return CreateFile(type, creator);
  FSRef item;
  if (!VERIFY(ExistingItemRef(item))) return false;
  // The results of the fork deletions are ignored, so a file with no resource fork still gets its
  // type and creator set.
  FSDeleteFork(&item, LHFSUnicodeName::sDataForkName.length, LHFSUnicodeName::sDataForkName.unicode);
  FSDeleteFork(&item, LHFSUnicodeName::sResourceForkName.length, LHFSUnicodeName::sResourceForkName.unicode);
  return VERIFY(SetFileTypeCreator(type, creator));
}

bool LFSRef::Delete() {
  FSRef item;
  // This object is not changed, so after success it can still hold the FSRef of the deleted item;
  // FileDelete rewrites it instead.
  if (!VERIFY(ExistingItemRef(item))) return false;
  return VERIFY_OSERR(FSDeleteObject(&item));
}

bool LFSRef::DeleteFile() { return IsFile() && Delete(); }

bool LFSRef::DeleteFolder() { return IsFolder() && Delete(); }

// The reference goes on naming the file that is now gone, so that it can be made again.
bool LFSRef::FileDelete() {
  if (!IsFile()) return false;
  // Parent and name are read before the deletion, while the catalogue still has them.
  LFSRef normalized(*this, true);
  LFSRef latent;
  if (!VERIFY(normalized.GetLatentRef(latent))) return false;
  if (!VERIFY(DeleteFile())) return false;
  *this = latent;
  return true;
}

bool LFSRef::RenameFile(const char* name) {
  LFSRef item(*this, true);
  if (!VERIFY(item.mState == State_Exists)) return false;
  LHFSUnicodeName newName;
  if (!VERIFY(name != nullptr && newName.Construct(name) && !newName.IsEmpty())) return false;
  FSRef renamed;
  // On success the reference moves to the renamed item.
  if (!VERIFY_OSERR(FSRenameUnicode(&item.mFSRef, newName.length, newName.unicode, kTextEncodingMacUnicode, &renamed))) {
    return false;
  }
  return VERIFY(Construct(&renamed));
}

// Turns an existing item into parent folder plus name, so that its name can be changed as text.
bool LFSRef::MakeRefWithLatentPath() {
  LFSRef latent;
  if (!VERIFY(GetLatentRef(latent))) return false;
  *this = latent;
  return true;
}

bool LFSRef::AddJustName(ConstStr255Param name, ConstStr255Param subname) {
  // Only allowed on a reference without a latent path. Pascal names are converted to UTF-8 and a
  // sub-name is joined with a slash: "A" and "B" give latent path "A/B".
  if (!VERIFY(mLatentPath.empty())) return false;
  if (!VERIFY(name != nullptr && name[0] > 0)) return false;
  std::string path;
  if (!VERIFY(LHFSUnicodeName(name).GetUnixPath(path))) return false;
  if (subname && subname[0] > 0) {
    std::string sub;
    if (!VERIFY(LHFSUnicodeName(subname).GetUnixPath(sub))) return false;
    path += "/" + sub;
  }
  mLatentPath = path;
  mState |= State_HasLatentPath;
  return true;
}

bool LFSRef::ReplaceJustName(const char* name) {
  if (!VERIFY(name != nullptr && *name)) return false;
  // An existing item is first split into parent plus name; the whole latent path, folder pieces
  // included, is then replaced by name.
  if (!HasState(State_HasLatentPath) && !VERIFY(MakeRefWithLatentPath())) return false;
  mLatentPath = name;
  return true;
}

bool LFSRef::ReplaceExtension(const char* ext) {
  // Works on files and on items that do not exist yet; the result is always in latent form, even
  // when the new name exists.
  if (!VERIFY(!IsFolder())) return false;
  LFSRef latent;
  if (!VERIFY(LFSRef(*this, true).GetLatentRef(latent))) return false;
  if (!VERIFY(LUnixPath::ReplacePathExtension(latent.mLatentPath, ext))) return false;
  *this = latent;
  return true;
}

bool LFSRef::AddExtension(const char* ext) {
  if (!VERIFY(!IsFolder())) return false;
  LFSRef latent;
  if (!VERIFY(LFSRef(*this, true).GetLatentRef(latent))) return false;
  // The text is appended as given, with no dot added: "f" with ".txt" gives "f.txt".
  latent.mLatentPath += ext ? ext : "";
  *this = latent;
  return true;
}

// For a latent path of several pieces this is the existing folder the path starts from, not the
// leaf's own folder.
bool LFSRef::GetParentFolder(LFSRef& out) const {
  LFSRef latent;
  if (!VERIFY(LFSRef(*this, true).GetLatentRef(latent))) return false;
  return VERIFY(out.Construct(&latent.mFSRef));
}

bool LFSRef::ReplaceFolder(const LFSRef& folder) {
  // The new folder must exist; this reference's latent path is kept below it.
  LFSRef target(folder, true);
  if (!VERIFY(target.mState == State_Exists)) return false;
  LFSRef latent;
  if (!VERIFY(LFSRef(*this, true).GetLatentRef(latent))) return false;
  return VERIFY(Construct(&target.mFSRef, latent.mLatentPath));
}

void LFSRef::Dump(const char* label, bool withBytes) const {
  char refPath[kPathBufferSize];
  // "(empty)" is shown when the FSRef gives no path.
  if (FSRefMakePath(&mFSRef, reinterpret_cast<UInt8*>(refPath), sizeof refPath) != noErr) {
    std::strcpy(refPath, "(empty)");
  }
  // Two hex digits for each FSRef byte plus the terminator; the text stays empty unless withBytes
  // is set.
  char bytes[sizeof mFSRef * 2 + 1] = {};
  if (withBytes) {
    for (size_t i = 0; i < sizeof mFSRef; ++i) snprintf(bytes + 2 * i, 3, "%02x", mFSRef.hidden[i]);
  }
  char text[4097];
  // snprintf cuts output that does not fit the buffer.
  snprintf(text, sizeof text,
           "%s\n LFSRef contents = { mState:%s\nmLatentPath:%s\nmFSRef:%s\nmFSRef:%s \n}\n",
           label ? label : "", StateName(mState), mLatentPath.c_str(), refPath, bytes);
  ZidaZoraDurodAriString(text);
}
