// The text of a configuration file.
//
// Properties: what any text reads as is written back and read the same;
// entries of any group, key and value (any UTF-16, lone surrogates, controls,
// U+FEFF included) are read back exactly as written.
#include "configtext.h"
#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigText::Groups parsed = ConfigText::parse(all);
    FUZZ_CHECK(ConfigText::parse(ConfigText::serialize(parsed)) == parsed);

    // The same bytes as UTF-16 code units, cut into groups, keys and values.
    FuzzRandom random(data, size);
    const QString units = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    ConfigText::Groups groups;
    QString group;
    qsizetype at = 0;
    while (at < units.size()) {
        auto take = [&]() {
            const qsizetype n = qMin<qsizetype>(random.next(12), units.size() - at);
            const QString piece = units.mid(at, n);
            at += n;
            return piece;
        };
        if (random.next(4) == 0)
            group = take();
        const QString key = take();
        groups[group][key] = take();
    }
    FUZZ_CHECK(ConfigText::parse(ConfigText::serialize(groups)) == groups);
    return 0;
}
