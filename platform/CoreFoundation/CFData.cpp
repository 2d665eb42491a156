/*
 * Implements CFData as __CFData, an NSMutableData subclass that keeps its bytes either in an owned
 * vector or as a borrowed pointer and length handed over by CFDataCreateWithBytesNoCopy. bytes()
 * and length() pick whichever is in use, so readers never need to know which one it is. The
 * creation functions check the pointer and length pair with bytesGiven and copy into the vector,
 * except the no-copy path. Every accessor and mutator first passes the reference through
 * CFCollection::checked or checkedMutable, and falls back to 0, null or doing nothing when that
 * yields null. Mutators change only mBytes.
 */
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSData.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/CFCollectionCallBacks.h"

struct __CFData : NSMutableData {
  // Owned storage. It stays empty and is ignored while mBorrowed is set.
  std::vector<UInt8> mBytes;
  // Borrowed bytes of CFDataCreateWithBytesNoCopy (immutable data only).
  const UInt8* mBorrowed = nullptr;
  // Meaningful only while mBorrowed is non-null. length() then reads this value instead of the
  // vector size.
  CFIndex mBorrowedLength = 0;
  // Set when the creator passed any deallocator other than kCFAllocatorNull. The destructor then
  // hands mBorrowed to std::free, so such bytes have to come from malloc.
  bool mFreeBorrowed = false;
  // Set by CFDataCreateMutable, and so also by CFDataCreateMutableCopy, which goes through it.
  bool mMutable = false;

  // Frees borrowed bytes only when ownership was passed in. Vector storage is released with the
  // member.
  ~__CFData() override {
    if (mFreeBorrowed) std::free(const_cast<UInt8*>(mBorrowed));
  }

  // The function-local static registers the class on the first call, and every later call returns
  // that same id.
  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFData");
    return id;
  }
  static const char* typeName() { return "CFData"; }
  // Gives null both for null and for objects of any other CF type, so callers test the result
  // instead of the input.
  static const __CFData* from(CFTypeRef object) {
    auto* data = static_cast<const NSObject*>(object);
    return data && data->cfTypeID() == typeID() ? static_cast<const __CFData*>(data) : nullptr;
  }

  // A no-copy data made from a null pointer with length 0 leaves mBorrowed null and reads as the
  // empty vector, which has the same length 0.
  const UInt8* bytes() const { return mBorrowed ? mBorrowed : mBytes.data(); }
  CFIndex length() const { return mBorrowed ? mBorrowedLength : static_cast<CFIndex>(mBytes.size()); }
  // Uses the explicit length, so zero bytes inside the data are kept. Equality and hashing reuse
  // the standard string_view routines on it.
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes()), static_cast<size_t>(length()));
  }

  unsigned long cfTypeID() const override { return typeID(); }
  // Compares byte content only, so borrowed, owned, mutable and immutable data with the same bytes
  // are equal.
  bool isEqual(const NSObject* other) const override {
    const __CFData* data = from(other);
    return data && data->view() == view();
  }
  // Hashes at most the first 80 bytes and XORs in the length, which bounds the cost for long data.
  // Equal data have identical views and so identical hashes.
  unsigned long hash() const override {
    return std::hash<std::string_view>()(view().substr(0, 80)) ^ length();
  }
  const __CFString* copyDescription() const override {
    char head[128];
    std::snprintf(head, sizeof head, "<CFData %p>{length = %ld, bytes = 0x", static_cast<const void*>(this),
                  static_cast<long>(length()));
    std::string text = head;
    static const char digits[] = "0123456789abcdef";
    // Long data shows its first and last bytes, as a log line should stay short.
    std::string_view all = view();
    auto appendHex = [&](std::string_view part) {
      for (unsigned char byte : part) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
      }
    };
    // Example: 30 bytes print bytes 0 to 15, then " ... ", then bytes 22 to 29. Data of 24 bytes
    // or fewer print in full.
    if (all.size() <= 24) {
      appendHex(all);
    } else {
      appendHex(all.substr(0, 16));
      text += " ... ";
      appendHex(all.substr(all.size() - 8));
    }
    text += "}";
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  }
};

namespace {

// Accepts a non-negative length with a non-null pointer, or length 0 with any pointer. For
// example, (null, 0) passes, while (null, 4) and (p, -1) are reported and rejected.
bool bytesGiven(const UInt8* bytes, CFIndex length, const char* function) {
  if (length >= 0 && (bytes || length == 0)) return true;
  CFCollection::report(function, "%ld bytes at %p", static_cast<long>(length),
                       static_cast<const void*>(bytes));
  return false;
}

}  // namespace

CFTypeID CFDataGetTypeID(void) { return __CFData::typeID(); }

// Copies at creation, so the caller may reuse or free its buffer right after.
CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (!bytesGiven(bytes, length, "CFDataCreate")) return nullptr;
  auto* data = new __CFData();
  data->mBytes.assign(bytes, bytes + length);
  return data;
}

// Nothing is copied: the data reads the caller's memory for its whole life, so that memory must
// stay valid and unchanged until the data is released.
CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
  if (!bytesGiven(bytes, length, "CFDataCreateWithBytesNoCopy")) return nullptr;
  auto* data = new __CFData();
  data->mBorrowed = bytes;
  data->mBorrowedLength = length;
  data->mFreeBorrowed = bytesDeallocator != kCFAllocatorNull;
  return data;
}

// Always produces an owned copy, even when the source borrows, so the copy does not depend on the
// source's memory.
CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef theData) {
  const __CFData* source = CFCollection::checked<__CFData>(theData, "CFDataCreateCopy");
  if (!source) return nullptr;
  return CFDataCreate(allocator, source->bytes(), source->length());
}

// The capacity only reserves space, and the length starts at 0. A zero or negative capacity is
// ignored.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
  auto* data = new __CFData();
  data->mMutable = true;
  if (capacity > 0) data->mBytes.reserve(static_cast<size_t>(capacity));
  return data;
}

// assign grows the vector past the reserved capacity when the source is longer.
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFDataRef theData) {
  const __CFData* source = CFCollection::checked<__CFData>(theData, "CFDataCreateMutableCopy");
  if (!source) return nullptr;
  CFMutableDataRef data = CFDataCreateMutable(allocator, capacity);
  data->mBytes.assign(source->bytes(), source->bytes() + source->length());
  return data;
}

CFIndex CFDataGetLength(CFDataRef theData) {
  const __CFData* data = CFCollection::checked<__CFData>(theData, "CFDataGetLength");
  return data ? data->length() : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
  const __CFData* data = CFCollection::checked<__CFData>(theData, "CFDataGetBytePtr");
  return data ? data->bytes() : nullptr;
}

// Points into the vector, so any later length change may reallocate it and leave this pointer
// dangling.
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
  __CFData* data = CFCollection::checkedMutable<__CFData>(theData, "CFDataGetMutableBytePtr");
  return data ? data->mBytes.data() : nullptr;
}

// rangeInside checks the range against the current length. A bad range or a null buffer copies
// nothing. Otherwise the buffer must hold range.length bytes.
void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
  const __CFData* data = CFCollection::checked<__CFData>(theData, "CFDataGetBytes");
  if (!data || !CFCollection::rangeInside(range, data->length(), "CFDataGetBytes") || !buffer) return;
  std::memcpy(buffer, data->bytes() + range.location, static_cast<size_t>(range.length));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
  __CFData* data = CFCollection::checkedMutable<__CFData>(theData, "CFDataSetLength");
  if (!data) return;
  if (length < 0) {
    CFCollection::report("CFDataSetLength", "negative length %ld", static_cast<long>(length));
    return;
  }
  // Growing fills the new bytes with zeros; shrinking drops the tail.
  data->mBytes.resize(static_cast<size_t>(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength) {
  __CFData* data = CFCollection::checkedMutable<__CFData>(theData, "CFDataIncreaseLength");
  if (!data) return;
  if (extraLength < 0) {
    CFCollection::report("CFDataIncreaseLength", "negative length %ld", static_cast<long>(extraLength));
    return;
  }
  // Example: 10 bytes with an extraLength of 6 become 16 bytes, and bytes 10 to 15 are zero.
  data->mBytes.resize(data->mBytes.size() + static_cast<size_t>(extraLength), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
  __CFData* data = CFCollection::checkedMutable<__CFData>(theData, "CFDataAppendBytes");
  if (!data || !bytesGiven(bytes, length, "CFDataAppendBytes")) return;
  // The bytes may come from this same data: copy them before the vector can move.
  std::vector<UInt8> appended(bytes, bytes + length);
  data->mBytes.insert(data->mBytes.end(), appended.begin(), appended.end());
}

// Works as an erase followed by an insert at the same location. Example: length 10, range {2, 3}
// and 5 new bytes give length 12: old bytes 0 to 1, the 5 new bytes, then old bytes 5 to 9.
void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes, CFIndex newLength) {
  __CFData* data = CFCollection::checkedMutable<__CFData>(theData, "CFDataReplaceBytes");
  if (!data || !CFCollection::rangeInside(range, data->length(), "CFDataReplaceBytes") ||
      !bytesGiven(newBytes, newLength, "CFDataReplaceBytes")) {
    return;
  }
  // Copied first because newBytes may point into this same data, which the erase shifts.
  std::vector<UInt8> replacement(newBytes, newBytes + newLength);
  auto first = data->mBytes.begin() + range.location;
  data->mBytes.erase(first, first + range.length);
  data->mBytes.insert(data->mBytes.begin() + range.location, replacement.begin(), replacement.end());
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) {
  // A deletion is a replacement with no bytes. The pair (null, 0) passes bytesGiven.
  CFDataReplaceBytes(theData, range, nullptr, 0);
}
