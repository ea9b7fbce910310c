#pragma once

#include "bytearray.h"
#include "framecodec.h"

#include <QtTest>

// Byte arrays in data-driven tables, and printed as hex text when a
// comparison fails.
Q_DECLARE_METATYPE(ByteArray)

namespace QTest {
template <>
inline char *toString(const ByteArray &bytes)
{
    return qstrdup(qPrintable(Module1::GetHEXString(bytes)));
}
} // namespace QTest
