#pragma once
// Pictures read from the X server through MIT-SHM shared memory (inner workings of window
// images): the server copies the pixels once, straight into memory this process maps, instead
// of sending them over the connection's socket. A connection keeps a few segments from one read
// to the next; a picture handed out keeps its segment from being read into again until it goes,
// so an image can be made over the segment's memory without a copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace CGDisplayServer {

class Connection;

// One System V shared-memory segment mapped into this process, unmapped when its last holder
// lets go (which may be after the connection that read into it has closed).
class SharedSegment {
 public:
  // A segment of at least `bytes`, marked for removal at once so that it goes with the last
  // process that maps it, even one that dies; null when none can be made.
  static std::shared_ptr<SharedSegment> create(size_t bytes);
  ~SharedSegment();
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  int id() const { return mId; }
  uint8_t* bytes() const { return mBytes; }
  size_t size() const { return mSize; }

  // Set while a picture read into the segment is held; cleared, with release order, when it
  // goes, so that the next read that finds it clear comes after every read of the old pixels.
  std::atomic<bool> lent{false};

 private:
  SharedSegment(int id, uint8_t* bytes, size_t size) : mId(id), mBytes(bytes), mSize(size) {}

  int mId;
  uint8_t* mBytes;
  size_t mSize;
};

// A picture read into a segment: rows of 32-bit pixels in the server's (little-endian) order.
class SharedPicture {
 public:
  SharedPicture(std::shared_ptr<SharedSegment> segment, int width, int height, int bytesPerRow)
      : mSegment(std::move(segment)), mWidth(width), mHeight(height), mBytesPerRow(bytesPerRow) {}
  ~SharedPicture() { mSegment->lent.store(false, std::memory_order_release); }
  SharedPicture(const SharedPicture&) = delete;
  SharedPicture& operator=(const SharedPicture&) = delete;

  // The pixels, the holder's to read and change until it lets the picture go.
  uint8_t* bytes() const { return mSegment->bytes(); }
  int width() const { return mWidth; }
  int height() const { return mHeight; }
  int bytesPerRow() const { return mBytesPerRow; }

 private:
  std::shared_ptr<SharedSegment> mSegment;
  int mWidth;
  int mHeight;
  int mBytesPerRow;
};

// The segments of one connection. Used by the connection's one caller at a time, as the
// connection is; only the pictures it hands out may go on other threads.
class SharedPictures {
 public:
  explicit SharedPictures(Connection& connection) : mConnection(connection) {}
  // Lets the server go of the segments (while the connection can still tell it); pictures
  // still held keep their memory.
  ~SharedPictures();
  SharedPictures(const SharedPictures&) = delete;
  SharedPictures& operator=(const SharedPictures&) = delete;

  // The rectangle of a drawable of `depth` (32 bits a pixel), read into a free segment; null
  // when it cannot be read so (a server without MIT-SHM or that cannot map this process's
  // memory, every kept segment still held, a drawable gone or too small): the caller reads it
  // otherwise.
  std::unique_ptr<SharedPicture> read(Drawable drawable, Visual* visual, unsigned depth, int x, int y,
                                      unsigned width, unsigned height);

 private:
  struct Attached {
    std::shared_ptr<SharedSegment> segment;
    XShmSegmentInfo info{};
  };

  bool available();
  // A kept segment of at least `bytes` that no picture holds, attached to the server; lent to
  // the caller. Null when there is none and no other can be kept.
  Attached* lendSegment(size_t bytes);
  bool attach(Attached& attached);
  void detach(Attached& attached);

  Connection& mConnection;
  enum class Support { Unknown, Yes, No } mSupport = Support::Unknown;
  std::vector<Attached> mSegments;
};

}  // namespace CGDisplayServer
