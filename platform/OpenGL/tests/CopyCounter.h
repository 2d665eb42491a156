#pragma once
// The OpenGL framework's count of surface copies (MOXICAM_SURFACE_COPY_COUNTER_FD), for tests.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace gltest {

// The framework's count of surface copies, watched for the life of the object.
class CopyCounter {
 public:
  CopyCounter() : mFD(memfd_create("copies", MFD_CLOEXEC)) {
    if (ftruncate(mFD, sizeof(uint64_t)) != 0) ADD_FAILURE() << "no counter";
    mValue = static_cast<volatile uint64_t*>(
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, mFD, 0));
    setenv("MOXICAM_SURFACE_COPY_COUNTER_FD", std::to_string(mFD).c_str(), 1);
  }
  ~CopyCounter() {
    unsetenv("MOXICAM_SURFACE_COPY_COUNTER_FD");
    munmap(const_cast<uint64_t*>(mValue), sizeof(uint64_t));
    close(mFD);
  }
  CopyCounter(const CopyCounter&) = delete;
  CopyCounter& operator=(const CopyCounter&) = delete;
  uint64_t copies() const { return *mValue; }

 private:
  int mFD;
  volatile uint64_t* mValue = nullptr;
};

}  // namespace gltest
