/*
 * Reads a drawable's pixels through the X shared-memory extension into an XImage whose bytes live
 * in a System V segment attached by both this process and the server. read reuses the image while
 * width, height and depth stay the same, and rebuilds it otherwise. Once shared memory proves
 * unusable, every later read returns null. X errors are caught through the connection's failure
 * checks. release detaches from the server unless it is gone, then locally, then destroys the
 * XImage.
 */
#include "backend/CGSharedImage.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include "backend/CGDisplayConnection.h"

namespace CGDisplayServer {

SharedImage::~SharedImage() { release(); }

XImage* SharedImage::read(Drawable drawable, int x, int y, unsigned width, unsigned height, unsigned depth) {
  if (mUnavailable || width == 0 || height == 0 || !prepare(width, height, depth)) return nullptr;
  Display* display = mConnection.display();
  // Failures left by earlier requests are cleared, so the check after XShmGetImage sees only this
  // read, such as a window destroyed meanwhile.
  mConnection.failedSinceLastCheck();
  if (!XShmGetImage(display, drawable, mImage, x, y, AllPlanes) || mConnection.failedSinceLastCheck())
    return nullptr;
  // The image stays owned here, and the next read overwrites it.
  return mImage;
}

bool SharedImage::prepare(unsigned width, unsigned height, unsigned depth) {
  if (mImage && unsigned(mImage->width) == width && unsigned(mImage->height) == height && mDepth == depth)
    return true;
  release();
  Display* display = mConnection.display();
  // Without the extension, mUnavailable is set and never cleared.
  if (!XShmQueryExtension(display)) {
    mUnavailable = true;
    return false;
  }
  const int screen = DefaultScreen(display);
  mImage = XShmCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, nullptr, &mSegment, width,
                           height);
  // Only 32-bit, least-significant-byte-first pixels are accepted; any other format also makes the
  // object unavailable for good.
  if (!mImage || mImage->bits_per_pixel != 32 || mImage->byte_order != LSBFirst) {
    release();
    mUnavailable = true;
    return false;
  }
  mDepth = depth;
  // The segment holds bytes_per_line times height bytes, readable and writable by this user only.
  mSegment.shmid = shmget(IPC_PRIVATE, size_t(mImage->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (mSegment.shmid >= 0) {
    void* address = shmat(mSegment.shmid, nullptr, 0);
    // Marked for removal at once: the segment goes when both sides have detached, even if
    // this process dies.
    shmctl(mSegment.shmid, IPC_RMID, nullptr);
    if (address != reinterpret_cast<void*>(-1)) {
      mSegment.shmaddr = mImage->data = static_cast<char*>(address);
      mSegment.readOnly = False;
      // Failures are cleared first, so the check sees only the attach.
      mConnection.failedSinceLastCheck();
      if (XShmAttach(display, &mSegment) && !mConnection.failedSinceLastCheck()) return true;
      // A server on another machine, or one that may not map this segment.
      shmdt(address);
      // Cleared so that release neither detaches nor unmaps this address again.
      mSegment.shmaddr = mImage->data = nullptr;
    }
  }
  mSegment.shmid = -1;
  // With shmaddr null, release only destroys the XImage.
  release();
  mUnavailable = true;
  return false;
}

void SharedImage::release() {
  if (!mImage) return;
  if (mSegment.shmaddr) {
    // A server that is gone has let go of the segment already.
    if (!mConnection.isLost()) {
      XShmDetach(mConnection.display(), &mSegment);
      // XSync waits until the server has detached before this process unmaps the segment.
      XSync(mConnection.display(), False);
    }
    shmdt(mSegment.shmaddr);
  }
  // Data is nulled so that XDestroyImage does not free the shared memory as if it were heap
  // memory.
  mImage->data = nullptr;
  XDestroyImage(mImage);
  mImage = nullptr;
  mDepth = 0;
  // The segment info is reset so that the next prepare starts from nothing.
  mSegment = XShmSegmentInfo{};
}

}  // namespace CGDisplayServer
