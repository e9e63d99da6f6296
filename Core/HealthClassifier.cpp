#include "Core/HealthClassifier.h"

#include "Core/KnownService.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>
#include <limits>

namespace Core::HealthClassifier {

namespace {

// Only this much of an answer is ever looked at.
constexpr qsizetype headLength = 64;

// The unhealthy reasons of an answer that began as HTTP.
const QLatin1String httpStatusPrefix("HTTP ");
const QLatin1String badStatusLine("Bad status line");

// Splits at `sep`, dropping empty pieces, with at most `maxSplits` splits; the
// last piece keeps the rest of the text, separators included.
QList<QStringView> splitDroppingEmpty(QStringView text, QChar sep, qsizetype maxSplits)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != sep)
            continue;
        const bool appended = i > start;
        if (appended)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
        if (appended && pieces.size() == maxSplits)
            break;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

// A base-10 64-bit integer: optional sign, then ASCII digits only, no overflow.
std::optional<qint64> parseWordInteger(QStringView token)
{
    bool negative = false;
    if (!token.isEmpty() && (token[0] == u'+' || token[0] == u'-')) {
        negative = token[0] == u'-';
        token = token.mid(1);
    }
    if (token.isEmpty())
        return std::nullopt;
    // Accumulate the magnitude; the negative range is one larger.
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (QChar c : token) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

PortHealth classifyHttp(QStringView head)
{
    const QString bad = badStatusLine;
    const auto pieces = splitDroppingEmpty(head, u' ', 2);
    if (pieces.size() < 2)
        return PortHealth::unhealthy(bad);
    const auto status = parseWordInteger(pieces[1]);
    if (!status)
        return PortHealth::unhealthy(bad);
    if (*status > 499)
        return PortHealth::unhealthy(httpStatusPrefix + QString::number(*status));
    return PortHealth::healthy(*status);
}

PortHealth classifyAnswer(const QByteArray &data)
{
    // Invalid or cut-off UTF-8 becomes U+FFFD; a leading byte-order mark is
    // kept as a character so it cannot hide in front of a prefix.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString head = decoder.decode(QByteArrayView(data).first(qMin(data.size(), headLength)));

    if (head.startsWith(QLatin1String("HTTP/")))
        return classifyHttp(head);
    if (head.startsWith(QLatin1String("SSH-")))
        return PortHealth::service(QStringLiteral("SSH"));
    if (head.startsWith(QLatin1String("-ERR")) || head.startsWith(QLatin1String("+PONG")))
        return PortHealth::service(QStringLiteral("Redis"));
    if (head.startsWith(QLatin1String("220")))
        return PortHealth::service(QStringLiteral("SMTP/FTP"));
    return PortHealth::service(QStringLiteral("TCP service"));
}

} // namespace

QString request()
{
    return QStringLiteral("GET / HTTP/1.0\r\n"
                          "Host: localhost\r\n"
                          "User-Agent: Ferrowick\r\n"
                          "Connection: close\r\n"
                          "\r\n");
}

PortHealth classify(quint16 port, const ProbeOutcome &outcome)
{
    // A known service keeps its name whatever the probe saw (or was skipped).
    if (auto name = KnownService::name(port))
        return PortHealth::service(*name);

    struct Visitor {
        PortHealth operator()(const ProbeOutcome::Refused &) const
        {
            return PortHealth::unhealthy(QStringLiteral("Connection refused"));
        }
        PortHealth operator()(const ProbeOutcome::Timeout &) const
        {
            return PortHealth::unhealthy(QStringLiteral("No answer"));
        }
        PortHealth operator()(const ProbeOutcome::Silent &) const
        {
            return PortHealth::service(QStringLiteral("TCP service"));
        }
        PortHealth operator()(const ProbeOutcome::Bytes &b) const { return classifyAnswer(b.data); }
    };
    return std::visit(Visitor{}, outcome.value);
}

bool answeredHTTP(const PortHealth &health)
{
    if (health.isHealthy())
        return true;
    const auto *unhealthy = std::get_if<PortHealth::Unhealthy>(&health.value);
    return unhealthy && (unhealthy->reason.startsWith(httpStatusPrefix) || unhealthy->reason == badStatusLine);
}

} // namespace Core::HealthClassifier
