/*
 * Builds and owns the Text Encoding Converter objects for one legacy encoding. These are four
 * legacy-text infos (to and from UTF-8 and to and from UTF-16), made from an encoding hint or from
 * a script and region, plus two converters between UTF-16 and UTF-8. Each Init call disposes
 * everything first and then creates the legacy infos before the Unicode pair, so one object can be
 * pointed at another encoding later. The conversion methods size their output before converting,
 * and on failure the std::string outputs are left empty.
 */
#include "LUnicodeTextConverter.h"

#include <cstring>

#include "CoreMachDebug.h"

namespace {

// The Unicode side is canonical-decomposed Unicode 2.0 in the given format. The other side is only
// the legacy encoding's base, with its variant dropped, and the HFS Plus mapping is requested.
UnicodeMapping mappingOf(TextEncoding legacy, TextEncodingFormat format) {
  return UnicodeMapping{CreateTextEncoding(kTextEncodingUnicodeV2_0, kUnicodeCanonicalDecompVariant, format),
                        GetTextEncodingBase(legacy), kUnicodeUseHFSPlusMapping};
}

}  // namespace

LUnicodeTextConverter::LUnicodeTextConverter(TextEncoding hint) { InitUnicodeTextConverter(hint); }

LUnicodeTextConverter::LUnicodeTextConverter(ScriptCode script, RegionCode region) {
  InitUnicodeTextConverter(script, region);
}

LUnicodeTextConverter::~LUnicodeTextConverter() { DisposeAll(); }

// Each member is nulled after it is disposed, so a later call (the destructor after an Init, or a
// second Init) finds nothing left to dispose.
void LUnicodeTextConverter::DisposeAll() {
  if (mUTF8ToUnicode) TECDisposeConverter(mUTF8ToUnicode);
  if (mUnicodeToUTF8) TECDisposeConverter(mUnicodeToUTF8);
  mUTF8ToUnicode = mUnicodeToUTF8 = nullptr;
  DisposeTextInfos();
}

void LUnicodeTextConverter::DisposeTextInfos() {
  if (mUTF8ToTextInfo) DisposeUnicodeToTextInfo(&mUTF8ToTextInfo);
  if (mUnicodeToTextInfo) DisposeUnicodeToTextInfo(&mUnicodeToTextInfo);
  if (mTextToUTF8Info) DisposeTextToUnicodeInfo(&mTextToUTF8Info);
  if (mTextToUnicodeInfo) DisposeTextToUnicodeInfo(&mTextToUnicodeInfo);
  mUTF8ToTextInfo = mUnicodeToTextInfo = nullptr;
  mTextToUTF8Info = mTextToUnicodeInfo = nullptr;
}

// The two creation steps ignore each other's result, so the legacy infos can fail while the
// UTF-16/UTF-8 pair is still made, and the other way round.
void LUnicodeTextConverter::InitUnicodeTextConverter(TextEncoding hint) {
  DisposeAll();
  CreateTextToUnicodeConverters(hint);
  CreateUnicodeToUnicodeConverters();
}

void LUnicodeTextConverter::InitUnicodeTextConverter(ScriptCode script, RegionCode region) {
  DisposeAll();
  CreateTextToUnicodeConverters(script, region);
  CreateUnicodeToUnicodeConverters();
}

// The infos are created in a fixed order, and creation stops at the first failure. Any failure
// disposes all four, so the object holds either every legacy info or none.
OSStatus LUnicodeTextConverter::CreateTextToUnicodeConverters(TextEncoding legacy) {
  UnicodeMapping utf8 = mappingOf(legacy, kUnicodeUTF8Format);
  UnicodeMapping utf16 = mappingOf(legacy, kUnicode16BitFormat);
  OSStatus status = CreateTextToUnicodeInfo(&utf8, &mTextToUTF8Info);
  if (status == noErr) status = CreateUnicodeToTextInfo(&utf8, &mUTF8ToTextInfo);
  if (status == noErr) status = CreateTextToUnicodeInfo(&utf16, &mTextToUnicodeInfo);
  if (status == noErr) status = CreateUnicodeToTextInfo(&utf16, &mUnicodeToTextInfo);
  if (!VERIFY(status == noErr)) DisposeTextInfos();
  return status;
}

OSStatus LUnicodeTextConverter::CreateTextToUnicodeConverters(ScriptCode script, RegionCode region) {
  TextEncoding legacy = 0;
  // A paramErr, which VERIFY reports, is taken to mean the region is not known. The lookup is then
  // retried with the region left out.
  OSStatus status = UpgradeScriptInfoToTextEncoding(script, kTextLanguageDontCare, region, nullptr, &legacy);
  // The check's text is part of the report: keep it exactly as written.
  // clang-format off
  bool regionKnown = VERIFY(status!=paramErr);
  // clang-format on
  if (!regionKnown) {
    status =
        UpgradeScriptInfoToTextEncoding(script, kTextLanguageDontCare, kTextRegionDontCare, nullptr, &legacy);
  }
  // Any failure that remains sets legacy back to 0, and creation of the four infos is still
  // attempted with that value.
  if (status != noErr) legacy = 0;
  return CreateTextToUnicodeConverters(legacy);
}

// Both directions are attempted even if the first one fails. The returned status is the first
// failure, and the UTF-8-to-UTF-16 status wins when both fail.
OSStatus LUnicodeTextConverter::CreateUnicodeToUnicodeConverters() {
  TextEncoding utf8 =
      CreateTextEncoding(kTextEncodingUnicodeDefault, kTextEncodingDefaultVariant, kUnicodeUTF8Format);
  TextEncoding utf16 =
      CreateTextEncoding(kTextEncodingUnicodeDefault, kTextEncodingDefaultVariant, kUnicode16BitFormat);
  OSStatus status = TECCreateConverter(&mUTF8ToUnicode, utf8, utf16);
  VERIFY_OSERR(status);
  OSStatus back = TECCreateConverter(&mUnicodeToUTF8, utf16, utf8);
  VERIFY_OSERR(back);
  return status != noErr ? status : back;
}

OSStatus LUnicodeTextConverter::UnicodeToUTF8(const HFSUniStr255& name, std::string& out) {
  // The source is capped at 255 units and given 5 output bytes per unit. For example, a 10-unit
  // name gets a 50-byte buffer, which is then cut to the bytes actually written.
  UInt16 length = name.length > 255 ? 255 : name.length;
  out.assign(size_t(length) * 5, '\0');
  ByteCount read = 0;
  ByteCount written = 0;
  OSStatus status = TECConvertText(mUnicodeToUTF8, reinterpret_cast<ConstTextPtr>(name.unicode),
                                   ByteCount(length) * sizeof(UniChar), &read,
                                   reinterpret_cast<TextPtr>(out.data()), ByteCount(out.size()), &written);
  VERIFY_OSERR(status);
  out.resize(status == noErr ? size_t(written) : 0);
  return status;
}

OSStatus LUnicodeTextConverter::TextToUnicode(ConstStr255Param text, HFSUniStr255& name) {
  if (!text) return paramErr;
  // The first byte of a Pascal string is its length, so the bytes start at text+1. A length byte
  // of 3 followed by abc becomes the 3-byte string abc.
  return TextToUnicode(std::string(reinterpret_cast<const char*>(text) + 1, text[0]), name);
}

OSStatus LUnicodeTextConverter::TextToUnicode(const std::string& text, HFSUniStr255& name) {
  // The name is zeroed first, so units past those written are 0. Its length is the number of bytes
  // written halved (20 bytes give length 10), and it is set even when the status is an error.
  std::memset(&name, 0, sizeof name);
  ByteCount read = 0;
  ByteCount written = 0;
  OSStatus status = ConvertFromTextToUnicode(mTextToUnicodeInfo, ByteCount(text.size()), text.data(),
                                             kUnicodeLooseMappingsMask, 0, nullptr, nullptr, nullptr,
                                             sizeof name.unicode, &read, &written, name.unicode);
  VERIFY_OSERR(status);
  name.length = UInt16(written / sizeof(UniChar));
  return status;
}

OSStatus LUnicodeTextConverter::TextToUTF8(const std::string& in, std::string& out) {
  // Output starts at 5 bytes per input byte. Each time the converter reports a full buffer, the
  // buffer grows by the input's size and the whole input is converted again from the start.
  out.assign(in.size() * 5, '\0');
  ByteCount read = 0;
  ByteCount written = 0;
  OSStatus status;
  for (;;) {
    status = ConvertFromTextToUnicode(
        mTextToUTF8Info, ByteCount(in.size()), in.data(), kUnicodeLooseMappingsMask, 0, nullptr, nullptr,
        nullptr, ByteCount(out.size()), &read, &written, reinterpret_cast<UniChar*>(out.data()));
    if (status != kTECOutputBufferFullStatus) break;
    out.resize(out.size() + in.size());
  }
  VERIFY_OSERR(status);
  out.resize(status == noErr ? size_t(written) : 0);
  return status;
}
