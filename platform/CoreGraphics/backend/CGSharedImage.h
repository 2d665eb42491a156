#pragma once
// Pictures read from the X server through MIT-SHM shared memory, into one segment kept from
// one read to the next and made again only when the size or depth changes (inner workings of
// window images): the pixels do not travel over the connection's socket.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace CGDisplayServer {

class Connection;

class SharedImage {
 public:
  explicit SharedImage(Connection& connection) : mConnection(connection) {}
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // The rectangle of the drawable (of that depth), as 32-bit pixels; null when it cannot be
  // read so (a server that cannot map this process's memory, a drawable gone): the caller
  // reads it otherwise. The image stays this object's and holds the pixels until the next read.
  XImage* read(Drawable drawable, int x, int y, unsigned width, unsigned height, unsigned depth);

 private:
  bool prepare(unsigned width, unsigned height, unsigned depth);
  void release();

  Connection& mConnection;
  bool mUnavailable = false;
  XImage* mImage = nullptr;
  unsigned mDepth = 0;
  XShmSegmentInfo mSegment{};
};

}  // namespace CGDisplayServer
