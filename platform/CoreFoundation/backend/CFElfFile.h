#pragma once
// Bounds-checked reading of a 64-bit ELF file's sections, for what CFBundle reads from an
// executable without loading it. Every offset and size comes from the file and is checked
// against its length before use.
#include <elf.h>

#include <cstdint>
#include <string>

class CFElfFile {
 public:
  explicit CFElfFile(const std::string& path);
  ~CFElfFile();
  CFElfFile(const CFElfFile&) = delete;
  CFElfFile& operator=(const CFElfFile&) = delete;

  // False when the file is no 64-bit ELF file with section headers of the expected size.
  bool isValid() const { return mValid; }
  // The number of sections and the index of the section that holds their names.
  uint64_t sectionCount() const { return mSectionCount; }
  uint64_t sectionNamesIndex() const { return mNamesIndex; }

  bool readSectionHeader(uint64_t index, Elf64_Shdr& section) const;
  // The section's bytes; false for a section without bytes in the file or larger than limit.
  bool readSection(const Elf64_Shdr& section, uint64_t limit, std::string& bytes) const;

 private:
  // Reads exactly `size` bytes at `offset`; false when they are not all in the file.
  bool readAt(uint64_t offset, void* buffer, uint64_t size) const;

  int mDescriptor;
  uint64_t mSize = 0;
  Elf64_Ehdr mHeader{};
  bool mValid = false;
  uint64_t mSectionCount = 0;
  uint64_t mNamesIndex = 0;
};
