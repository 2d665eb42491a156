#include "backend/CGSharedPictures.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <mutex>

#include "backend/CGDisplayConnection.h"

#include <X11/Xutil.h>

namespace CGDisplayServer {

namespace {

// One segment is read into while the picture of the frame before is still being drawn from;
// a third serves a caller that keeps a picture a while, or an image of several windows.
constexpr size_t kMostSegments = 3;

}  // namespace

std::shared_ptr<SharedSegment> SharedSegment::create(size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* address = shmat(id, nullptr, 0);
  // Only this process and the server it attaches to map it: it goes when both have let go.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return nullptr;
  return std::shared_ptr<SharedSegment>(new SharedSegment(id, static_cast<uint8_t*>(address), bytes));
}

SharedSegment::~SharedSegment() { shmdt(mBytes); }

SharedPictures::~SharedPictures() {
  for (Attached& attached : mSegments) detach(attached);
}

std::unique_ptr<SharedPicture> SharedPictures::read(Drawable drawable, Visual* visual, unsigned depth, int x,
                                                    int y, unsigned width, unsigned height) {
  if (width == 0 || height == 0 || !available()) return nullptr;
  Display* display = mConnection.display();
  XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, nullptr, width, height);
  if (!image) return nullptr;
  std::unique_ptr<SharedPicture> picture;
  Attached* attached = image->bits_per_pixel == 32 && image->byte_order == LSBFirst
                           ? lendSegment(size_t(image->bytes_per_line) * height)
                           : nullptr;
  if (attached) {
    // The picture holds the segment from here: a read that fails gives it back as it goes.
    picture =
        std::make_unique<SharedPicture>(attached->segment, int(width), int(height), image->bytes_per_line);
    image->data = reinterpret_cast<char*>(attached->segment->bytes());
    image->obdata = reinterpret_cast<char*>(&attached->info);
    // The reply comes after the server has written the pixels, and after the errors of every
    // request before it: no further round trip is needed to know whether they came. The failure
    // is taken either way, so that it is not left for the next caller.
    const bool answered = XShmGetImage(display, drawable, image, x, y, AllPlanes);
    if (mConnection.failedSoFar() || !answered) picture.reset();
  }
  image->data = nullptr;
  XDestroyImage(image);
  return picture;
}

bool SharedPictures::available() {
  if (mSupport == Support::Unknown) {
    std::lock_guard extensions(extensionLock());
    mSupport = XShmQueryExtension(mConnection.display()) ? Support::Yes : Support::No;
  }
  return mSupport == Support::Yes;
}

SharedPictures::Attached* SharedPictures::lendSegment(size_t bytes) {
  Attached* chosen = nullptr;
  auto freeSegment = mSegments.end();
  for (auto attached = mSegments.begin(); attached != mSegments.end(); ++attached) {
    if (attached->segment->lent.load(std::memory_order_acquire)) continue;
    freeSegment = attached;
    if (attached->segment->size() >= bytes &&
        (!chosen || attached->segment->size() < chosen->segment->size()))
      chosen = &*attached;
  }
  if (!chosen) {
    // A free segment too small for this picture makes room for one that holds it.
    if (freeSegment != mSegments.end()) {
      detach(*freeSegment);
      mSegments.erase(freeSegment);
    } else if (mSegments.size() >= kMostSegments) {
      return nullptr;
    }
    Attached fresh;
    fresh.segment = SharedSegment::create(bytes);
    if (!fresh.segment || !attach(fresh)) return nullptr;
    mSegments.push_back(std::move(fresh));
    chosen = &mSegments.back();
  }
  chosen->segment->lent.store(true, std::memory_order_relaxed);
  return chosen;
}

bool SharedPictures::attach(Attached& attached) {
  attached.info.shmid = attached.segment->id();
  attached.info.shmaddr = reinterpret_cast<char*>(attached.segment->bytes());
  attached.info.readOnly = False;
  mConnection.failedSinceLastCheck();
  if (XShmAttach(mConnection.display(), &attached.info) && !mConnection.failedSinceLastCheck()) return true;
  // A server on another machine, or one that may not map this process's memory: it will not
  // map the next segment either.
  mSupport = Support::No;
  return false;
}

void SharedPictures::detach(Attached& attached) {
  // A server that is gone has let go of its segments already.
  if (!mConnection.isLost()) XShmDetach(mConnection.display(), &attached.info);
}

}  // namespace CGDisplayServer
