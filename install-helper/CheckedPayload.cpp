/*
 * Gives the payload descriptor a single owner. A move hands the descriptor over and leaves -1
 * behind, so the moved-from object closes nothing.
 */
#include "CheckedPayload.h"

#include <unistd.h>

#include <utility>

CheckedPayload::~CheckedPayload() {
  if (mFolder >= 0) close(mFolder);
}

CheckedPayload::CheckedPayload(CheckedPayload&& other) noexcept
    : mFolder(std::exchange(other.mFolder, -1)), mPath(std::move(other.mPath)) {}

CheckedPayload& CheckedPayload::operator=(CheckedPayload&& other) noexcept {
  if (this != &other) {
    if (mFolder >= 0) close(mFolder);
    mFolder = std::exchange(other.mFolder, -1);
    mPath = std::move(other.mPath);
  }
  return *this;
}
