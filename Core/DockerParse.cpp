#include "Core/DockerParse.h"
#include "Core/Text.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace Core::DockerParse {

namespace {

// A published range wider than this is taken as its first port only.
constexpr int maxRangeSpan = 199;

QString stringMember(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// "k=v,k2=v2" into a map. A piece splits at its first "=" after any leading
// ones; it needs a non-empty key and value, and the value keeps later "=".
QHash<QString, QString> parseLabels(const QString &text)
{
    QHash<QString, QString> labels;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype keyStart = 0;
        while (keyStart < piece.size() && piece[keyStart] == u'=')
            ++keyStart;
        const qsizetype eq = piece.indexOf(QLatin1Char('='), keyStart);
        if (eq < 0 || eq + 1 >= piece.size())
            continue;
        labels.insert(piece.mid(keyStart, eq - keyStart), piece.mid(eq + 1));
    }
    return labels;
}

// A decimal floating-point number filling the whole text: optional sign,
// digits with optional fraction and exponent (or inf/nan). No spaces.
std::optional<double> parseDouble(QStringView text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    const char *first = ascii.constData();
    const char *last = first + ascii.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // The sign was taken above; a second one is not a number.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<Container> container(const QString &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();

    const QJsonValue idValue = o.value(QLatin1String("ID"));
    if (!idValue.isString())
        return std::nullopt;

    Container c;
    c.id = idValue.toString();
    const auto labels = parseLabels(stringMember(o, QLatin1String("Labels")));
    const QString health = stringMember(o, QLatin1String("HealthStatus"));
    if (!health.isEmpty() && health != QLatin1String("none"))
        c.health = health;
    const QJsonValue names = o.value(QLatin1String("Names"));
    c.name = names.isString() ? names.toString() : c.id;
    c.image = stringMember(o, QLatin1String("Image"));
    c.state = stringMember(o, QLatin1String("State"));
    c.status = stringMember(o, QLatin1String("Status"));
    c.hostPorts = hostPorts(stringMember(o, QLatin1String("Ports")));
    const auto project = labels.constFind(QStringLiteral("com.docker.compose.project"));
    if (project != labels.constEnd())
        c.project = *project;
    return c;
}

QList<quint16> hostPorts(const QString &ports)
{
    // host address, ":", host port or range, "->", container port. Compiled
    // once; matching on a shared const expression is safe from any thread.
    static const QRegularExpression pattern(QStringLiteral(R"(:(\d+)(?:-(\d+))?->)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QSet<quint16> found;
    auto it = pattern.globalMatch(ports);
    while (it.hasNext()) {
        const auto match = it.next();
        const auto first = Text::parseUInt16Digits(match.capturedView(1));
        if (!first)
            continue;
        const auto last = match.hasCaptured(2) ? Text::parseUInt16Digits(match.capturedView(2)) : std::nullopt;
        if (last && *last >= *first && *last - *first <= maxRangeSpan) {
            for (quint32 p = *first; p <= *last; ++p)
                found.insert(quint16(p));
        } else {
            found.insert(*first);
        }
    }
    QList<quint16> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<quint64> memoryBytes(const QString &usage)
{
    const QStringList pieces = usage.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringView piece = pieces.isEmpty() ? QStringView() : QStringView(pieces.first());
    while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
        piece = piece.mid(1);
    while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
        piece.chop(1);

    // Longest and binary units first, so "MiB" is not read as "B".
    static const std::pair<QLatin1String, double> units[] = {
        {QLatin1String("GiB"), 1073741824.0},
        {QLatin1String("MiB"), 1048576.0},
        {QLatin1String("KiB"), 1024.0},
        {QLatin1String("GB"), 1000000000.0},
        {QLatin1String("MB"), 1000000.0},
        {QLatin1String("kB"), 1000.0},
        {QLatin1String("B"), 1.0},
    };
    for (const auto &[suffix, factor] : units) {
        if (!piece.endsWith(suffix))
            continue;
        const auto number = parseDouble(piece.chopped(suffix.size()));
        if (!number)
            return std::nullopt;
        const double bytes = *number * factor;
        if (!std::isfinite(bytes) || bytes < 0 || bytes >= 18446744073709551616.0)
            return std::nullopt;
        return quint64(bytes);
    }
    return std::nullopt;
}

} // namespace Core::DockerParse
