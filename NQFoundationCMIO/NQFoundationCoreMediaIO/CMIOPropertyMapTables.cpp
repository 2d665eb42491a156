/*
 * Defines the constant property tables for the plug-in object, the device and the stream. Each
 * table is a run of entries closed by an all-zero END that stops the lookup scan.
 */
#include "CMIOPropertyMapTables.h"

// "Object" entries have the value 0: their objects serve them from their own fields.
#define ENTRY(selector, size, has, settable, value) \
  { FOUR_CHAR_CODE(selector), size, has, settable, static_cast<UInt64>(value) }
// CFSTR constants are never freed, so a table can keep their pointers for the whole life of the
// program.
#define STRING(text) CMIOPropertyStringValue(CFSTR(text))
// Its selector of 0 is what FindEntry stops on.
#define END \
  { 0, 0, 0, 0, 0 }

// Holds one served string entry and one entry declared with has false. HasProperty and
// GetPropertyData treat that second entry as unknown, while IsPropertyDefined still finds it.
const tagCMIOPropertyMapEntry CMIODALPlugin_PropertyMap[] = {
    ENTRY("lnam", 8, true, false, STRING("NQ.DALPlugIn")),
    ENTRY("ownd", 4, false, false, 0),
    END,
};

// UInt32(-1) widens to 0x00000000FFFFFFFF, and its size of 4 writes 0xFFFFFFFF. The two 12-byte
// settable entries go past the inline value, so the table's getter never answers them.
const tagCMIOPropertyMapEntry CMIODALDeviceBase_PropertyMap[] = {
    ENTRY("lnam", 8, true, false, 0),
    ENTRY("lmak", 8, true, false, STRING("NQ.Manufacturer")),
    ENTRY("lccn", 8, true, false, STRING("NQ.ElementCategoryName")),
    ENTRY("lcnn", 8, true, false, STRING("NQ.ElementNumberName")),
    ENTRY("plug", 4, true, false, 0),
    ENTRY("uid ", 8, true, false, 0),
    ENTRY("muid", 8, true, false, STRING("NQ.DeviceModelUID")),
    ENTRY("tran", 4, true, false, FOUR_CHAR_CODE("bltn")),
    ENTRY("livn", 4, true, false, 1),
    ENTRY("diff", 4, true, false, 0),
    ENTRY("goin", 4, true, false, 1),
    ENTRY("gone", 4, true, false, 1),
    ENTRY("dflt", 4, true, false, 1),
    ENTRY("oink", 4, true, false, UInt32(-1)),
    ENTRY("ltnc", 4, true, false, 0),
    ENTRY("stm#", 4, true, false, 0),
    ENTRY("pmac", 1, true, false, 0),
    ENTRY("r422", 1, true, false, 0),
    ENTRY("slay", 8, false, false, 0),
    ENTRY("plud", 8, false, false, 0),
    ENTRY("plsd", 8, false, false, 0),
    ENTRY("ownd", 4, false, false, 0),
    ENTRY("sbyu", 4, false, false, 0),
    ENTRY("ixna", 4, true, true, 0),
    ENTRY("pmnh", 4, true, true, 0),
    ENTRY("lisa", 12, true, true, 0),
    ENTRY("lisr", 12, true, true, 0),
    END,
};

// The stream's own GetPropertyData answers its frame-rate, format and clock selectors before this
// table is reached. 'ipls', at 24 bytes and also marked not had, is served by nothing here.
const tagCMIOPropertyMapEntry CMIODALStreamBase_PropertyMap[] = {
    ENTRY("ownd", 4, false, false, 0),
    ENTRY("ipls", 24, false, false, 0),
    ENTRY("lnam", 8, true, false, STRING("NQ.StreamName")),
    ENTRY("lmak", 8, true, false, STRING("NQ.Manufacturer")),
    ENTRY("lchn", 8, true, false, STRING("NQ.StreamElement")),
    ENTRY("lccn", 8, false, false, 0),
    ENTRY("lcnn", 8, false, false, 0),
    ENTRY("sdir", 4, true, false, 1),
    ENTRY("term", 4, false, false, 0),
    ENTRY("schn", 4, false, false, 0),
    ENTRY("ltnc", 4, false, false, 0),
    ENTRY("pfta", 8, true, false, 0),
    ENTRY("pft ", 8, true, false, 0),
    ENTRY("nfrt", 8, true, false, 0),
    ENTRY("nfr#", 8, true, false, 0),
    ENTRY("mfrt", 8, true, false, 0),
    ENTRY("pmcl", 8, true, false, 0),
    ENTRY("miff", 4, false, false, 0),
    ENTRY("frrg", 16, true, false, 0),
    END,
};

#undef ENTRY
#undef STRING
#undef END
