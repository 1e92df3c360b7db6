// The clock table, Settings/freqchange.conf: "label,hexvalue" lines.
//
// Properties: no entry has the clock 0 or an empty label or a label with a
// comma; the entries written back as lines read back the same.
#include "cpuspeedcombo.h"
#include "fuzzcheck.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto entries = CpuSpeedCombo::parseTable(all);
    QByteArray lines;
    bool plain = true;
    for (const auto &entry : entries) {
        FUZZ_CHECK(entry.second != 0);
        FUZZ_CHECK(!entry.first.isEmpty());
        FUZZ_CHECK(!entry.first.contains(QLatin1Char(',')));
        FUZZ_CHECK(!entry.first.contains(QLatin1Char('\n')));
        // A lone CR or a U+FEFF at the start would read differently when
        // written: the round trip is checked without them.
        plain = plain && !entry.first.contains(QLatin1Char('\r')) && !entry.first.contains(QChar(0xfeff));
        lines += entry.first.toUtf8() + ',' + QByteArray::number(entry.second, 16) + '\n';
    }
    if (plain)
        FUZZ_CHECK(CpuSpeedCombo::parseTable(lines) == entries);
    return 0;
}
