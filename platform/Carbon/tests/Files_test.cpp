/*
 * Exercises the File Manager and the Text Encoding Converter through their public calls inside a
 * temporary root. The Folder Manager test checks where each domain's folders resolve and when
 * creation is allowed. The FileManager fixture makes a reference to a fresh folder and creates
 * items in it. The tests then check that references follow renames and die with their items, that
 * catalog data and dates are reported and set, and that Finder info and resource forks round-trip.
 * They also check that names outside the Basic Multilingual Plane survive, and that legacy text
 * and UTF-16 convert as expected.
 */
#include <Carbon/Carbon.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TemporaryRoot.h"

namespace {

std::string pathOf(const FSRef& ref) {
  UInt8 path[PATH_MAX];
  // An empty string stands for any failure, so a broken reference shows up as a mismatch instead
  // of a crash.
  return FSRefMakePath(&ref, path, sizeof path) == noErr ? reinterpret_cast<char*>(path) : std::string();
}

// Expected paths go through realpath so that symbolic links inside the temporary root cannot make
// the same location compare unequal; realpath fails unless the item exists, which the preceding
// call ensures.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : std::string();
}

TEST(FolderManager, DomainsAndCreation) {
  moxicam::test::TemporaryRoot root;
  FSRef found;
  // The Logs folder does not exist yet, so the lookup fails without kCreateFolder; the next call
  // creates it.
  EXPECT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kDontCreateFolder, &found), fnfErr);
  ASSERT_EQ(FSFindFolder(kUserDomain, kLogsFolderType, kCreateFolder, &found), noErr);
  EXPECT_EQ(pathOf(found), resolved(root.home() + "/Library/Logs"));
  ASSERT_EQ(FSFindFolder(kLocalDomain, kQuickTimeComponentsFolderType, kCreateFolder, &found), noErr);
  EXPECT_EQ(pathOf(found), resolved(root.root() + "/Library/QuickTime"));
  ASSERT_EQ(FSFindFolder(kSystemDomain, kFrameworksFolderType, kDontCreateFolder, &found), noErr);
  EXPECT_EQ(pathOf(found), resolved(root.root() + "/System/Library/Frameworks"));
  ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kMovieDocumentsFolderType, kCreateFolder, &found), noErr);
  EXPECT_EQ(pathOf(found), resolved(root.home() + "/Movies"));
  ASSERT_EQ(FSFindFolder(kUserDomain, kDesktopPicturesFolderType, kCreateFolder, &found), noErr);
  EXPECT_EQ(pathOf(found), resolved(root.home() + "/Library/Desktop Pictures"));
  // The local domain is expected to have no desktop folder even when creation is asked for; an
  // unknown type gives fnfErr, and the network domain gives nsvErr.
  EXPECT_EQ(FSFindFolder(kLocalDomain, kDesktopFolderType, kCreateFolder, &found), fnfErr);
  EXPECT_EQ(FSFindFolder(kUserDomain, FOUR_CHAR_CODE("zzzz"), kCreateFolder, &found), fnfErr);
  EXPECT_EQ(FSFindFolder(kNetworkDomain, kLogsFolderType, kCreateFolder, &found), nsvErr);
}

class FileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture folder is resolved first, so the tests compare against the same canonical path
    // that pathOf reports.
    mFolder = resolved(mRoot.path());
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(mFolder.c_str()), &mFolderRef, nullptr), noErr);
  }
  FSRef make(const char* name, bool folder = false) {
    HFSUniStr255 unicode{};
    // Widens each byte to one UTF-16 unit, which is correct only for ASCII names.
    for (size_t i = 0; name[i]; ++i) unicode.unicode[unicode.length++] = UniChar(name[i]);
    FSRef made{};
    OSErr status = folder ? FSCreateDirectoryUnicode(&mFolderRef, unicode.length, unicode.unicode, 0, nullptr,
                                                     &made, nullptr, nullptr)
                          : FSCreateFileUnicode(&mFolderRef, unicode.length, unicode.unicode, 0, nullptr,
                                                &made, nullptr);
    EXPECT_EQ(status, noErr) << name;
    return made;
  }

  moxicam::test::TemporaryRoot mRoot;
  std::string mFolder;
  FSRef mFolderRef;
};

TEST_F(FileManager, ReferencesFollowRenamesAndDieWithTheirItem) {
  FSRef box = make("box", true);
  FSRef file = make("file.txt");
  Boolean isDirectory = false;
  FSRef inside;
  std::string insidePath = mFolder + "/box/inner";
  mRoot.writeFile("box/inner", "x");
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(insidePath.c_str()), &inside, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);

  const UniChar crate[] = {'c', 'r', 'a', 't', 'e'};
  FSRef renamed;
  ASSERT_EQ(FSRenameUnicode(&box, 5, crate, 0, &renamed), noErr);
  // Both the folder's own reference and the one made earlier for an item inside it report the new
  // path.
  EXPECT_EQ(pathOf(box), mFolder + "/crate");
  EXPECT_EQ(pathOf(inside), mFolder + "/crate/inner");
  // noErr means both references name the same item, so the reference handed back by the rename
  // matches the original.
  EXPECT_EQ(FSCompareFSRefs(&box, &renamed), noErr);

  const UniChar taken[] = {'f', 'i', 'l', 'e', '.', 't', 'x', 't'};
  // A rename onto an existing sibling gives dupFNErr, and a name containing '/' gives bdNamErr;
  // the folder keeps the name "crate".
  EXPECT_EQ(FSRenameUnicode(&box, 8, taken, 0, nullptr), dupFNErr);
  const UniChar slash[] = {'a', '/', 'b'};
  EXPECT_EQ(FSRenameUnicode(&box, 3, slash, 0, nullptr), bdNamErr);

  // The folder still holds "inner", so deleting it fails with fBsyErr, the code errorFromErrno
  // gives for ENOTEMPTY.
  EXPECT_EQ(FSDeleteObject(&box), fBsyErr);
  ASSERT_EQ(FSDeleteObject(&file), noErr);
  FSCatalogInfo info;
  // Once its item is deleted, the reference itself is invalid.
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr), errFSBadFSRef);
  UInt8 path[8];
  // An 8-byte buffer cannot hold the path plus its NUL, so the call gives pathTooLongErr and no
  // truncated path.
  EXPECT_EQ(FSRefMakePath(&inside, path, sizeof path), pathTooLongErr);
  FSRef zero{};
  // A zero-filled reference was never made by the File Manager, so it is refused as a bad
  // reference.
  EXPECT_EQ(FSRefMakePath(&zero, path, sizeof path), errFSBadFSRef);
}

TEST_F(FileManager, CatalogInformation) {
  FSRef box = make("box", true);
  mRoot.writeFile("box/a", "12345");
  FSCatalogInfo info{};
  HFSUniStr255 name;
  FSRef parent;
  ASSERT_EQ(FSGetCatalogInfo(&box, kFSCatInfoNodeFlags | kFSCatInfoValence | kFSCatInfoCreateDate, &info,
                             &name, nullptr, &parent),
            noErr);
  EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
  // The valence counts the folder's entries: only "a".
  EXPECT_EQ(info.valence, 1u);
  // Checks only that some creation date came back, in either part of the seconds value.
  EXPECT_GT(info.createDate.lowSeconds | info.createDate.highSeconds, 0u);
  EXPECT_EQ(name.length, 3);
  EXPECT_EQ(name.unicode[0], 'b');
  EXPECT_EQ(FSCompareFSRefs(&parent, &mFolderRef), noErr);

  FSRef file;
  std::string filePath = mFolder + "/box/a";
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(filePath.c_str()), &file, nullptr), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoContentMod, &info,
                             nullptr, nullptr, nullptr),
            noErr);
  EXPECT_FALSE(info.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(info.dataLogicalSize, 5u);
  // 2001-01-01 is 3,061,152,000 seconds after 1904-01-01.
  info.contentModDate = UTCDateTime{0, 3061152000u, 0x8000};
  // The fraction 0x8000 is half of 65536, so 0.5 s, which appears below as 500000000 ns; 978307200
  // is the same instant in Unix seconds.
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod, &info), noErr);
  struct stat status;
  ASSERT_EQ(stat(filePath.c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 978307200);
  EXPECT_EQ(status.st_mtim.tv_nsec, 500000000);
}

TEST_F(FileManager, FinderInfoAndResourceFork) {
  FSRef file = make("typed");
  FSCatalogInfo info{};
  FileInfo finder{};
  finder.fileType = FOUR_CHAR_CODE("MooV");
  finder.fileCreator = FOUR_CHAR_CODE("TVOD");
  // FileInfo is copied byte for byte into the 16-byte finderInfo, and the memcmp below checks that
  // all 16 bytes round-trip.
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(std::memcmp(back.finderInfo, info.finderInfo, 16), 0);

  HFSUniStr255 resource;
  ASSERT_EQ(FSGetResourceForkName(&resource), noErr);
  FSIORefNum fork;
  // A new file has no resource fork, so opening one fails until FSCreateFork makes it, and
  // creating it a second time fails.
  EXPECT_EQ(FSOpenFork(&file, resource.length, resource.unicode, fsRdPerm, &fork), errFSForkNotFound);
  ASSERT_EQ(FSCreateFork(&file, resource.length, resource.unicode), noErr);
  EXPECT_EQ(FSCreateFork(&file, resource.length, resource.unicode), errFSForkExists);
  ASSERT_EQ(FSOpenFork(&file, resource.length, resource.unicode, fsRdPerm, &fork), noErr);
  char buffer[4];
  ByteCount count = 99;
  // The new fork is empty, so a read from the start hits end of file at once, and the count is
  // reset from 99 to 0.
  EXPECT_EQ(FSReadFork(fork, fsFromStart, 0, sizeof buffer, buffer, &count), eofErr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // Closing a fork a second time gives rfNumErr, since its reference number is no longer valid.
  EXPECT_EQ(FSCloseFork(fork), rfNumErr);
  EXPECT_EQ(FSDeleteFork(&file, resource.length, resource.unicode), noErr);
  // Deleting the fork a second time finds nothing to delete.
  EXPECT_EQ(FSDeleteFork(&file, resource.length, resource.unicode), errFSForkNotFound);
}

TEST_F(FileManager, NamesOutsideTheBasicPlane) {
  // U+1F3A5 as a surrogate pair, then ".mov".
  const UniChar name[] = {0xD83C, 0xDFA5, '.', 'm', 'o', 'v'};
  FSRef made;
  ASSERT_EQ(FSCreateFileUnicode(&mFolderRef, 6, name, 0, nullptr, &made, nullptr), noErr);
  // The surrogate pair becomes one 4-byte UTF-8 sequence on disk, and reading the name back gives
  // the original six units.
  EXPECT_EQ(pathOf(made), mFolder + "/\xF0\x9F\x8E\xA5.mov");
  HFSUniStr255 back;
  ASSERT_EQ(FSGetCatalogInfo(&made, kFSCatInfoNone, nullptr, &back, nullptr, nullptr), noErr);
  ASSERT_EQ(back.length, 6);
  EXPECT_EQ(std::memcmp(back.unicode, name, sizeof name), 0);
  const UniChar lone[] = {0xD83C, 'x'};
  // A high surrogate followed by an ordinary character cannot be converted, so the name is refused
  // with bdNamErr.
  EXPECT_EQ(FSMakeFSRefUnicode(&mFolderRef, 2, lone, 0, &made), bdNamErr);
}

TEST(TextEncodingConverter, LegacyAndUnicodeForms) {
  // The decomposition variant is requested, yet é is expected back as the single unit U+00E9; four
  // input bytes give four units, which is 8 bytes.
  UnicodeMapping mapping{
      CreateTextEncoding(kTextEncodingUnicodeV2_0, kUnicodeCanonicalDecompVariant, kUnicode16BitFormat),
      kTextEncodingMacRoman, kUnicodeUseHFSPlusMapping};
  TextToUnicodeInfo info = nullptr;
  ASSERT_EQ(CreateTextToUnicodeInfo(&mapping, &info), noErr);
  const char macRoman[] = "Caf\x8E";
  UniChar units[8];
  ByteCount read = 0;
  ByteCount written = 0;
  ASSERT_EQ(ConvertFromTextToUnicode(info, 4, macRoman, 0, 0, nullptr, nullptr, nullptr, sizeof units, &read,
                                     &written, units),
            noErr);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(units[3], 0x00E9);
  // A 4-byte output holds only two units, so the conversion stops early with
  // kTECOutputBufferFullStatus.
  EXPECT_EQ(
      ConvertFromTextToUnicode(info, 4, macRoman, 0, 0, nullptr, nullptr, nullptr, 4, &read, &written, units),
      kTECOutputBufferFullStatus);
  EXPECT_EQ(DisposeTextToUnicodeInfo(&info), noErr);
  // Disposal also clears the caller's handle.
  EXPECT_EQ(info, nullptr);

  TECObjectRef converter = nullptr;
  ASSERT_EQ(
      TECCreateConverter(&converter, CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicode16BitFormat),
                         CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF8Format)),
      noErr);
  const UniChar camera[] = {0xD83C, 0xDFA5};
  UInt8 utf8[8];
  // Lengths are in bytes: the two input units are 4 bytes, and the result is one 4-byte UTF-8
  // sequence.
  ASSERT_EQ(TECConvertText(converter, reinterpret_cast<ConstTextPtr>(camera), sizeof camera, &read, utf8,
                           sizeof utf8, &written),
            noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), written), "\xF0\x9F\x8E\xA5");
  EXPECT_EQ(TECDisposeConverter(converter), noErr);

  // Starts at 99 so that the check below shows the call wrote the encoding.
  TextEncoding encoding = 99;
  EXPECT_EQ(UpgradeScriptInfoToTextEncoding(smRoman, kTextLanguageDontCare, verUS, nullptr, &encoding),
            noErr);
  EXPECT_EQ(encoding, kTextEncodingMacRoman);
  // An unknown region code makes the call fail with paramErr.
  EXPECT_EQ(UpgradeScriptInfoToTextEncoding(smRoman, kTextLanguageDontCare, 5000, nullptr, &encoding),
            paramErr);
}

}  // namespace
