// Screen reads through the MIT-SHM extension (libxext), so that a frame is copied once, by
// the server, into memory this process maps.
#include "backend/CGDisplayCapture.h"

#include <X11/Xutil.h>

namespace CGDisplayServer {

namespace {

// Only 32-bit pixels, least significant byte first, with these masks put blue, green, red and an
// unused byte in memory in that order, as CapturedPixels promises.
bool isBGRx(const XImage* image) {
  return image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// The pixels point into the image's own memory, so they stay valid only until the next read or the
// capture's destruction.
void describe(const XImage* image, CapturedPixels& pixels) {
  pixels.bytes = reinterpret_cast<const uint8_t*>(image->data);
  pixels.width = image->width;
  pixels.height = image->height;
  pixels.bytesPerRow = image->bytes_per_line;
}

}  // namespace

ScreenCapture::~ScreenCapture() {
  releaseSharedImage();
  if (mPlainImage) XDestroyImage(mPlainImage);
}

bool ScreenCapture::read(int x, int y, int width, int height, CapturedPixels& pixels) {
  if (!mConnection.isOpen() || width <= 0 || height <= 0) return false;
  // After one shared-memory failure the capture never tries it again and uses XGetImage from then
  // on.
  if (!mSharedMemoryFailed && prepareSharedImage(width, height) && readShared(x, y, pixels)) return true;
  return readPlain(x, y, width, height, pixels);
}

bool ScreenCapture::prepareSharedImage(int width, int height) {
  // A shared image of the same size is reused; any change of size rebuilds it.
  if (mSharedImage && mSharedImage->width == width && mSharedImage->height == height) return true;
  releaseSharedImage();
  Display* display = mConnection.display();
  bool shared = false;
  {
    std::lock_guard extensions(CGDisplayServer::extensionLock());
    shared = XShmQueryExtension(display);
  }
  if (!shared) {
    mSharedMemoryFailed = true;
    return false;
  }
  const int screen = DefaultScreen(display);
  // The image is created without data and is pointed at the shared segment only once that segment
  // exists.
  mSharedImage =
      XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                      ZPixmap, nullptr, &mSegment, unsigned(width), unsigned(height));
  if (!mSharedImage || !isBGRx(mSharedImage)) {
    releaseSharedImage();
    mSharedMemoryFailed = true;
    return false;
  }
  // The segment holds stride times rows: a stride of 7680 bytes over 1080 rows needs 8294400
  // bytes.
  mSharedSegment = SharedSegment::create(size_t(mSharedImage->bytes_per_line) * size_t(height));
  if (mSharedSegment) {
    mSegment.shmid = mSharedSegment->id();
    mSegment.shmaddr = mSharedImage->data = reinterpret_cast<char*>(mSharedSegment->bytes());
    mSegment.readOnly = False;
    // This first call clears stale failures, so the next call, which syncs, reports only errors
    // from XShmAttach.
    mConnection.failedSinceLastCheck();
    if (XShmAttach(display, &mSegment) && !mConnection.failedSinceLastCheck()) return true;
    // A server on another machine, or one that may not map this segment.
    mSegment.shmaddr = mSharedImage->data = nullptr;
    mSharedSegment.reset();
  }
  mSegment.shmid = -1;
  releaseSharedImage();
  mSharedMemoryFailed = true;
  return false;
}

void ScreenCapture::releaseSharedImage() {
  if (!mSharedImage) return;
  if (mSegment.shmaddr) {
    // The server must detach and, through XSync, finish with the segment before reset frees it.
    XShmDetach(mConnection.display(), &mSegment);
    XSync(mConnection.display(), False);
  }
  mSharedSegment.reset();
  // Nulling data keeps XDestroyImage from freeing memory that belongs to the segment.
  mSharedImage->data = nullptr;
  XDestroyImage(mSharedImage);
  mSharedImage = nullptr;
  // Cleared segment info has no address, so a later release skips the detach.
  mSegment = XShmSegmentInfo{};
}

bool ScreenCapture::readShared(int x, int y, CapturedPixels& pixels) {
  Display* display = mConnection.display();
  // Stale failures are cleared so that only errors from this XShmGetImage count.
  mConnection.failedSinceLastCheck();
  if (!XShmGetImage(display, DefaultRootWindow(display), mSharedImage, x, y, AllPlanes) ||
      mConnection.failedSinceLastCheck()) {
    return false;
  }
  describe(mSharedImage, pixels);
  return true;
}

bool ScreenCapture::readPlain(int x, int y, int width, int height, CapturedPixels& pixels) {
  Display* display = mConnection.display();
  // Destroying the previous plain image invalidates pixels handed out by an earlier read.
  if (mPlainImage) {
    XDestroyImage(mPlainImage);
    mPlainImage = nullptr;
  }
  mConnection.failedSinceLastCheck();
  mPlainImage = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                          AllPlanes, ZPixmap);
  // A null image fails isBGRx, so a failed XGetImage also answers false.
  if (mConnection.failedSinceLastCheck() || !isBGRx(mPlainImage)) return false;
  describe(mPlainImage, pixels);
  return true;
}

}  // namespace CGDisplayServer
