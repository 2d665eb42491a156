/*
 * Exercises NSData and NSMutableData. It covers holding and comparing bytes, subranges and
 * descriptions, in-place edits that shrink or grow mutable data, and whole-file writes, atomic or
 * not, with their errors and cleanup. It also checks that reads are limited to regular files. File
 * tests build their paths under a TemporaryRoot folder. bytesOf turns data into a std::string so
 * that embedded zero bytes compare exactly.
 */
#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "TemporaryRoot.h"

namespace {

std::string bytesOf(NSData* data) {
  // Building the string from the length keeps zero bytes that a C-string constructor would stop
  // at.
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

TEST(NSData, HoldsAndComparesBytes) {
  objc::AutoreleasePool pool;
  NSData* data = NSData::dataWithBytes_length("\x00\x01\x02\x03\x04\xFF", 6);
  EXPECT_EQ(data->length(), 6u);
  // The hex is grouped four bytes at a time in lower case, so the six bytes print as "00010203"
  // and then "04ff".
  EXPECT_STREQ(data->description()->UTF8String(), "<00010203 04ff>");
  EXPECT_STREQ(NSData::data()->description()->UTF8String(), "<>");
  EXPECT_TRUE(data->isEqualToData(NSMutableData::dataWithData(data)));
  EXPECT_EQ(bytesOf(data->subdataWithRange(NSMakeRange(4, 2))), std::string("\x04\xFF", 2));
  // Range (5,2) would end at 7, past the 6-byte length, and gives null. Location -1 plus 2 wraps
  // around as an unsigned sum and is rejected the same way.
  EXPECT_EQ(data->subdataWithRange(NSMakeRange(5, 2)), nullptr);
  EXPECT_EQ(data->subdataWithRange(NSMakeRange(NSUInteger(-1), 2)), nullptr);
  char buffer[3] = {};
  // Only the first three of the six bytes are copied.
  data->getBytes_length(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, 3), std::string("\x00\x01\x02", 3));
}

TEST(NSMutableData, GrowsAndReplacesInPlace) {
  objc::AutoreleasePool pool;
  // The two initial bytes are zero-filled.
  NSMutableData* data = NSMutableData::dataWithLength(2);
  EXPECT_EQ(bytesOf(data), std::string(2, '\0'));
  data->appendBytes_length("abc", 3);
  // Without a length argument, range.length bytes are copied: "XY" replaces the two zeros.
  data->replaceBytesInRange_withBytes(NSMakeRange(0, 2), "XY");
  EXPECT_EQ(bytesOf(data), "XYabc");
  // A 3-byte range replaced by 1 byte shrinks the data: "abc" in "XYabc" becomes "-".
  data->replaceBytesInRange_withBytes_length(NSMakeRange(2, 3), "-", 1);
  EXPECT_EQ(bytesOf(data), "XY-");
  data->replaceBytesInRange_withBytes(NSMakeRange(4, 2), "zz");  // past the end: the data grows
  // Byte 3 lies between the old end (3) and the range start (4), so it is zero-filled, giving six
  // bytes.
  EXPECT_EQ(bytesOf(data), std::string("XY-\0zz", 6));
  data->resetBytesInRange(NSMakeRange(0, 1));
  EXPECT_EQ(static_cast<const char*>(data->bytes())[0], '\0');
  static_cast<char*>(data->mutableBytes())[1] = 'q';
  EXPECT_EQ(static_cast<const char*>(data->bytes())[1], 'q');
  data->setData(NSData::dataWithBytes_length("end", 3));
  EXPECT_EQ(bytesOf(data), "end");
  data->increaseLengthBy(1);
  EXPECT_EQ(data->length(), 4u);
  // The copy is an owned, separate snapshot, so truncating the source afterwards leaves it at 4
  // bytes.
  RefPtr<NSData> frozen = adopt(data->copy());
  data->setLength(0);
  EXPECT_EQ(frozen->length(), 4u);
}

TEST(NSData, WritesFilesWholeAndReadsThemBack) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  const std::string path = root.path() + "/frame.bin";
  NSString* file = NSString::stringWithUTF8String(path.c_str());
  // The old contents are longer than "new", so reading back exactly "new" proves the write
  // replaced the whole file rather than only its start.
  root.writeFile("frame.bin", "old contents that are longer");

  NSData* data = NSData::dataWithBytes_length("new", 3);
  ASSERT_TRUE(data->writeToFile_atomically(file, true));
  EXPECT_EQ(moxicam::test::readFile(path), "new");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IRGRP, 0u);  // an atomic write leaves the usual mode, not the temporary file's
  // A non-atomic write truncates the file as well.
  ASSERT_TRUE(NSData::dataWithBytes_length("x", 1)->writeToFile_atomically(file, false));
  EXPECT_EQ(bytesOf(NSData::dataWithContentsOfFile(file)), "x");
  EXPECT_EQ(bytesOf(NSData::dataWithContentsOfURL(NSURL::fileURLWithPath(file))), "x");

  NSError* error = nullptr;
  // The parent folders do not exist, so the write fails, its error carries ENOENT, and reading the
  // same path gives null.
  NSString* unwritable = NSString::stringWithUTF8String((root.path() + "/missing/folder/file").c_str());
  EXPECT_FALSE(data->writeToFile_options_error(unwritable, true, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), ENOENT);
  EXPECT_EQ(NSData::dataWithContentsOfFile(unwritable), nullptr);
  // A URL that is not a file URL gives null.
  EXPECT_EQ(NSData::dataWithContentsOfURL(NSURL::URLWithString(NSSTR("http://example.com/feed"))), nullptr);

  // A write that fails at the rename (the target is a folder) leaves no temporary file behind.
  ASSERT_EQ(::mkdir((root.path() + "/taken").c_str(), 0700), 0);
  // An atomic write aimed at an existing folder fails at the final rename.
  EXPECT_FALSE(
      data->writeToFile_atomically(NSString::stringWithUTF8String((root.path() + "/taken").c_str()), true));
  // Any entry named like "frame.bin." or "taken.", as a temporary file beside the target would be,
  // fails the check. rfind with position 0 is a starts-with test.
  for (const char* name : {"frame.bin", "taken"}) {
    DIR* folder = ::opendir(root.path().c_str());
    ASSERT_NE(folder, nullptr);
    while (dirent* entry = ::readdir(folder)) {
      std::string entryName = entry->d_name;
      EXPECT_NE(entryName.rfind(std::string(name) + ".", 0), 0u) << "left behind: " << entryName;
    }
    ::closedir(folder);
  }
}

// Only a regular file is read, without waiting: a FIFO or a device at the path (or a link to
// one) gives no data rather than a reader that hangs or reads without end.
TEST(NSData, ReadsOnlyRegularFiles) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  // A FIFO would block a reader, and a link to /dev/zero would read without end.
  const std::string fifo = root.path() + "/fifo", zero = root.path() + "/zero";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string linked = root.path() + "/linked";
  ASSERT_EQ(::symlink(root.writeFile("plain", "plain bytes").c_str(), linked.c_str()), 0);
  EXPECT_EQ(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(fifo.c_str())), nullptr);
  EXPECT_EQ(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(zero.c_str())), nullptr);
  // The root folder itself is a directory, so it is refused too.
  EXPECT_EQ(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(root.path().c_str())), nullptr);
  // A link to a regular file is followed, as before.
  EXPECT_EQ(bytesOf(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(linked.c_str()))),
            "plain bytes");
}

}  // namespace
