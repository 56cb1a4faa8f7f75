// The built-in codecs, constructed in the order of the built-in table. Each
// construction puts its codec at the front of the registry, so look-ups
// meet the last row first. Add a family's codecs at its rows below.
// Covered by tests/codecs/test_registry.cpp.

#include "codecs/ascii.h"
#include "codecs/indic.h"
#include "codecs/latin.h"
#include "codecs/cjk/big5.h"
#include "codecs/cjk/eucjp.h"
#include "codecs/cjk/gb18030.h"
#include "codecs/cjk/jis.h"
#include "codecs/cjk/korean.h"
#include "codecs/cjk/sjis.h"
#include "codecs/registry_p.h"
#include "codecs/simpletextcodec.h"
#include "codecs/utfcodecs.h"

void ZnTextCodecPrivate::registerBuiltinCodecs()
{
    // Rows 1-10: TSCII, then ISCII scripts 0 to 8.
    new ZnTsciiCodec;
    for (int script = 0; script < 9; ++script)
        new ZnIsciiCodec(script);
    // Rows 11-40: the thirty table-driven single-byte codecs.
    for (int row = 0; row < ZnTextCodecPrivate::SimpleTextCodecRowCount; ++row)
        new ZnSimpleTextCodec(row);
    // Rows 41-43: GB18030, GBK, GB2312.
    new ZnGb18030Codec;
    new ZnGbkCodec;
    new ZnGb2312Codec;
    // Rows 44-46: EUC-JP, ISO-2022-JP, Shift_JIS.
    new ZnEucJpCodec;
    new ZnJisCodec;
    new ZnSjisCodec;
    // Rows 47-48: EUC-KR, windows-949.
    new ZnEucKrCodec;
    new ZnCP949Codec;
    // Rows 49-50: Big5, Big5-HKSCS.
    new ZnBig5Codec;
    new ZnBig5hkscsCodec;

    // Rows 51-56: UTF-16, UTF-16BE, UTF-16LE, UTF-32, UTF-32BE, UTF-32LE.
    createUtf16And32Codecs();

    // Rows 57-58: ISO-8859-15, ISO-8859-1.
    new ZnLatin15Codec;
    new ZnLatin1Codec;

    // Row 59: UTF-8.
    new ZnUtf8Codec;

    // US-ASCII comes after the 59 rows, as a codec constructed later would:
    // it stands first in the registry's order and the rows keep theirs.
    new ZnAsciiCodec;
}
