/*
 * Returns why someone besides root and `user` could change the entry, worded around the shown
 * name, or an empty string when nobody could.
 */
#include "ChangeableByOthers.h"

std::string whyOthersMayChange(const struct stat& info, const std::string& shown, uid_t user) {
  if (info.st_uid != 0 && info.st_uid != user) {
    return shown + " belongs to uid " + std::to_string(info.st_uid) +
           (user == 0 ? ", not root" : ", neither root nor uid " + std::to_string(user));
  }
  const bool sharedWritable = info.st_mode & (S_IWGRP | S_IWOTH);
  // A group- or world-writable folder with the sticky bit still passes, but only when root owns
  // it.
  const bool stickyOfRoot = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && info.st_uid == 0;
  if (sharedWritable && !stickyOfRoot) return shown + " may be written by users other than its owner";
  return {};
}
