// QCop frames as a receiver decodes them.
//
// Properties: the messages, and whether and why the stream broke, do not
// depend on how the bytes arrive; every message decoded encodes to the very
// bytes it came from.
#include "fuzzcheck.h"
#include "qcopframe.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    QCopFrame::Decoder whole;
    const QList<QCopFrame::Message> once = whole.feed(all);

    FuzzRandom random(data, size);
    QCopFrame::Decoder pieces;
    QList<QCopFrame::Message> cut;
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype n = qMin<qsizetype>(1 + random.next(64), all.size() - at);
        cut += pieces.feed(all.mid(at, n));
        at += n;
    }
    FUZZ_CHECK(once == cut);
    FUZZ_CHECK(whole.failed() == pieces.failed());
    FUZZ_CHECK(whole.error() == pieces.error());
    FUZZ_CHECK(whole.pending() == pieces.pending());

    QByteArray again;
    for (const QCopFrame::Message &m : once) {
        FUZZ_CHECK(!m.channel.isEmpty() && !m.msg.isEmpty());
        again += QCopFrame::encode(m.channel, m.msg, m.data);
    }
    FUZZ_CHECK(all.startsWith(again));
    return 0;
}
