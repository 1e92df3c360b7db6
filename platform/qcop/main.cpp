// qcop: send a QCop message, or print the messages of a channel.
//
//   qcop CHANNEL 'message(type,...)' ARG...
//   qcop --listen CHANNEL
//
// Argument types: QString, int, uint, bool, QByteArray (QCString). A bool is
// written as a 32-bit integer, as Qtopia does ("1", "0", "true", "false").
// Listening prints one line a message: the message, then each argument
// after a blank. Text arguments have backslash, newline and carriage return
// written as \\, \n and \r; data that does not decode by the signature is
// printed as "<N bytes: HEX>". Exit codes: 0 accepted, 1 not accepted (no
// process listens on the channel, or one did not take the message), 2 usage.
// A QString argument must be valid text in the locale's encoding (UTF-8):
// other bytes cannot be carried and are refused; a QByteArray argument
// carries its bytes as they are.

#include "filenames.h"
#include "qcopchannel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: qcop CHANNEL 'message(type,...)' [ARG...]\n"
                 "       qcop --listen CHANNEL\n"
                 "types: QString, int, uint, bool, QByteArray\n");
}

// "setDocument(QString)" -> ["QString"]; false when it is no signature.
bool parseSignature(const QString &msg, QStringList *types)
{
    const int open = msg.indexOf(QLatin1Char('('));
    if (open <= 0 || !msg.endsWith(QLatin1Char(')')))
        return false;
    const QString inner = msg.mid(open + 1, msg.size() - open - 2).trimmed();
    types->clear();
    if (inner.isEmpty())
        return true;
    for (const QString &t : inner.split(QLatin1Char(','))) {
        QString type = t.trimmed();
        if (type.startsWith(QLatin1String("const ")))
            type = type.mid(6).trimmed();
        if (type.endsWith(QLatin1Char('&')))
            type.chop(1);
        types->append(type.trimmed());
    }
    return true;
}

bool isText(const QString &type)
{
    return type == QLatin1String("QString");
}

bool isBytes(const QString &type)
{
    return type == QLatin1String("QByteArray") || type == QLatin1String("QCString");
}

bool isInt(const QString &type)
{
    return type == QLatin1String("int") || type == QLatin1String("qint32");
}

bool isUInt(const QString &type)
{
    return type == QLatin1String("uint") || type == QLatin1String("quint32");
}

bool isBool(const QString &type)
{
    return type == QLatin1String("bool");
}

bool knownType(const QString &type)
{
    return isText(type) || isBytes(type) || isInt(type) || isUInt(type) || isBool(type);
}

bool encode(QDataStream &out, const QString &type, const QString &arg)
{
    bool ok = true;
    if (isText(type)) {
        out << arg;
    } else if (isBytes(type)) {
        out << arg.toLocal8Bit();
    } else if (isInt(type)) {
        const qint32 v = arg.toInt(&ok, 0);
        out << v;
    } else if (isUInt(type)) {
        const quint32 v = arg.toUInt(&ok, 0);
        out << v;
    } else if (isBool(type)) {
        qint32 v = 0;
        if (arg.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            v = 1;
        else if (arg.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            v = 0;
        else
            v = arg.toInt(&ok, 0) != 0;
        out << v;
    } else {
        ok = false;
    }
    return ok;
}

QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString rawData(const QByteArray &data)
{
    return QStringLiteral("<%1 bytes: %2>").arg(data.size()).arg(QString::fromLatin1(data.toHex()));
}

QString describe(const QString &msg, const QByteArray &data)
{
    QStringList types;
    if (!parseSignature(msg, &types))
        return data.isEmpty() ? msg : msg + QLatin1Char(' ') + rawData(data);
    QDataStream in(data);
    QStringList parts;
    for (const QString &type : types) {
        if (isText(type)) {
            QString s;
            in >> s;
            parts << escaped(s);
        } else if (isBytes(type)) {
            QByteArray b;
            in >> b;
            parts << escaped(QString::fromUtf8(b));
        } else if (isInt(type)) {
            qint32 v = 0;
            in >> v;
            parts << QString::number(v);
        } else if (isUInt(type)) {
            quint32 v = 0;
            in >> v;
            parts << QString::number(v);
        } else if (isBool(type)) {
            qint32 v = 0;
            in >> v;
            parts << QString::number(v != 0 ? 1 : 0);
        } else {
            return msg + QLatin1Char(' ') + rawData(data);
        }
        if (in.status() != QDataStream::Ok)
            return msg + QLatin1Char(' ') + rawData(data);
    }
    if (!in.atEnd())
        return msg + QLatin1Char(' ') + rawData(data);
    parts.prepend(msg);
    return parts.join(QLatin1Char(' '));
}

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so that the socket file goes away
// with the application object instead of being left for others to clean.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

int listen(const QString &channel)
{
    quitOnSignals();
    auto *ch = new QCopChannel(channel, QCoreApplication::instance());
    QObject::connect(ch, &QCopChannel::received, [](const QString &msg, const QByteArray &data) {
        const QByteArray line = describe(msg, data).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    std::fprintf(stderr, "qcop: listening on %s\n", qPrintable(channel));
    std::fflush(stderr);
    return QCoreApplication::exec();
}

int send(const QStringList &args, const QList<QByteArray> &raw)
{
    const QString channel = args.at(0);
    const QString msg = args.at(1);
    QStringList types;
    if (!parseSignature(msg, &types)) {
        std::fprintf(stderr, "qcop: %s is not a message signature such as msg(QString)\n",
                     qPrintable(msg));
        return 2;
    }
    const QStringList values = args.mid(2);
    if (values.size() != types.size()) {
        std::fprintf(stderr, "qcop: %s takes %lld arguments, %lld given\n", qPrintable(msg),
                     qlonglong(types.size()), qlonglong(values.size()));
        return 2;
    }
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        for (int i = 0; i < types.size(); ++i) {
            if (!knownType(types.at(i))) {
                std::fprintf(stderr, "qcop: unknown argument type %s\n", qPrintable(types.at(i)));
                return 2;
            }
            const QByteArray &bytes = raw.at(i + 2);
            if (isBytes(types.at(i))) {
                out << bytes;
                continue;
            }
            if (isText(types.at(i)) && values.at(i).toLocal8Bit() != bytes) {
                std::fprintf(stderr, "qcop: argument %d is not valid text (%s); a QString cannot "
                                     "carry it, not sent\n",
                             i + 1, qPrintable(FileNames::printable(bytes)));
                return 1;
            }
            if (!encode(out, types.at(i), values.at(i))) {
                std::fprintf(stderr, "qcop: %s is not a %s\n", qPrintable(values.at(i)),
                             qPrintable(types.at(i)));
                return 2;
            }
        }
    }
    if (!QCopChannel::sendAndWait(channel, msg, data)) {
        std::fprintf(stderr, "qcop: %s on %s was not accepted: no process listens on the channel, "
                             "or one did not take it\n",
                     qPrintable(msg), qPrintable(channel));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--listen")) {
        if (args.size() != 2) {
            usage();
            return 2;
        }
        return listen(args.at(1));
    }
    if (args.size() < 2) {
        usage();
        return 2;
    }
    // The arguments as bytes: what the locale's decoding could not carry shows there.
    QList<QByteArray> raw;
    for (int i = 1; i < argc; ++i)
        raw.append(QByteArray(argv[i]));
    return send(args, raw);
}
