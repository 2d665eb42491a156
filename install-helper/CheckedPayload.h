#pragma once
// A payload that passed the request's checks, held open: the copy reads the tree (or, for a
// composition, the file) through this descriptor, so it copies the very payload that was
// checked, whatever becomes of the paths to it afterwards (whoever may write the folders
// around the payload could put a link there).
#include <string>

class CheckedPayload {
 public:
  CheckedPayload() = default;
  // Takes the descriptor of the payload's folder or file; `path` is how it is named in messages.
  CheckedPayload(int folder, std::string path) : mFolder(folder), mPath(std::move(path)) {}
  ~CheckedPayload();
  CheckedPayload(CheckedPayload&& other) noexcept;
  CheckedPayload& operator=(CheckedPayload&& other) noexcept;
  CheckedPayload(const CheckedPayload&) = delete;
  CheckedPayload& operator=(const CheckedPayload&) = delete;

  bool isOpen() const { return mFolder >= 0; }
  int folder() const { return mFolder; }
  const std::string& path() const { return mPath; }

 private:
  int mFolder = -1;
  std::string mPath;
};
