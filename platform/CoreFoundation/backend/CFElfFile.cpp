/*
 * Reads an ELF file's section table and section bytes without loading it. The constructor checks
 * the header once and sets mValid, and every later read passes through readAt, which refuses any
 * span beyond the file's length as measured at open.
 */
#include "CFElfFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

CFElfFile::CFElfFile(const std::string& path) : mDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (mDescriptor < 0) return;
  const off_t end = lseek(mDescriptor, 0, SEEK_END);
  mSize = end > 0 ? uint64_t(end) : 0;
  // Any failed check returns with mValid still false, so every later section read answers false.
  if (!readAt(0, &mHeader, sizeof mHeader) || memcmp(mHeader.e_ident, ELFMAG, SELFMAG) != 0 ||
      mHeader.e_ident[EI_CLASS] != ELFCLASS64 || mHeader.e_shoff == 0 ||
      mHeader.e_shentsize != sizeof(Elf64_Shdr)) {
    return;
  }
  // Counts too large for the header's fields live in the first section header.
  Elf64_Shdr first;
  if (!readAt(mHeader.e_shoff, &first, sizeof first)) return;
  mSectionCount = mHeader.e_shnum != 0 ? mHeader.e_shnum : first.sh_size;
  // A table that claims more headers than the file holds was cut short or lies.
  if (mSectionCount > (mSize - mHeader.e_shoff) / sizeof(Elf64_Shdr)) return;
  // SHN_XINDEX likewise puts the index of the names section in the first header's sh_link.
  mNamesIndex = mHeader.e_shstrndx != SHN_XINDEX ? mHeader.e_shstrndx : first.sh_link;
  mValid = true;
}

CFElfFile::~CFElfFile() {
  if (mDescriptor >= 0) close(mDescriptor);
}

bool CFElfFile::readAt(uint64_t offset, void* buffer, uint64_t size) const {
  // Checking size against mSize - offset, rather than offset + size against mSize, cannot
  // overflow.
  if (mDescriptor < 0 || offset > mSize || size > mSize - offset) return false;
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    // pread may return fewer bytes than asked, so the loop repeats; end of file or an error fails
    // the read.
    const ssize_t count = pread(mDescriptor, bytes, size, off_t(offset));
    if (count <= 0) return false;
    bytes += count;
    offset += uint64_t(count);
    size -= uint64_t(count);
  }
  return true;
}

bool CFElfFile::readSectionHeader(uint64_t index, Elf64_Shdr& section) const {
  if (!mValid || index >= mSectionCount || index > (UINT64_MAX - mHeader.e_shoff) / sizeof(Elf64_Shdr))
    return false;
  return readAt(mHeader.e_shoff + index * sizeof(Elf64_Shdr), &section, sizeof section);
}

bool CFElfFile::readSection(const Elf64_Shdr& section, uint64_t limit, std::string& bytes) const {
  if (section.sh_type == SHT_NOBITS || section.sh_size > limit) return false;
  bytes.assign(size_t(section.sh_size), '\0');
  return readAt(section.sh_offset, bytes.data(), section.sh_size);
}
