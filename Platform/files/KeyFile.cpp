#include "Platform/files/KeyFile.h"

#include <utility>

namespace Platform {

namespace {

// The white space QString::trimmed removes that UTF-8 writes as one byte.
bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ascii(char c) { return uchar(c) < 0x80; }

QByteArrayView asciiTrimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && asciiSpace(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && asciiSpace(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// Whether a line, not the continuation of another, can be passed over
// without decoding it, when only `keys` of the group the line is in (if
// `inGroup`) are kept. Passed over are the lines the whole parse would skip
// or keep no key of; anything that parse might read otherwise is decoded:
// a header, a continued line, and a line whose ends or key hold bytes that
// are not ASCII, where white space beyond ASCII could change what is trimmed.
bool passOver(QByteArrayView raw, bool inGroup, const QList<QByteArray> &keys)
{
    const QByteArrayView line = asciiTrimmed(raw);
    if (line.isEmpty())
        return true;
    const char first = line.front();
    const char last = line.back();
    if (!ascii(first) || !ascii(last) || first == '[' || last == '\\')
        return false;
    if (first == '#' || first == ';' || !inGroup)
        return true;
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0)
        return true;
    const QByteArrayView key = asciiTrimmed(line.first(eq));
    for (char c : key) {
        if (!ascii(c))
            return false;
    }
    for (const QByteArray &wanted : keys) {
        if (key == wanted)
            return false;
    }
    return true;
}

} // namespace

KeyFile KeyFile::parse(const QByteArray &text) { return parse(QByteArrayView(text), nullptr); }

KeyFile KeyFile::parse(const QByteArray &text, const Selection &keep) { return parse(QByteArrayView(text), &keep); }

KeyFile KeyFile::parse(QByteArrayView text, const Selection *keep)
{
    // One pass, each byte handled a bounded number of times: a continued
    // line grows in place instead of being copied for each of its pieces,
    // and groups are a set, so hostile files (a long run of continued lines,
    // thousands of headers) cost what their size does.
    KeyFile file;
    QString group;
    bool inKeptGroup = false;
    QList<QByteArray> keptKeys;
    if (keep) {
        for (const QString &key : keep->keys)
            keptKeys << key.toUtf8();
    }
    QString pending; // a continued line
    const auto take = [&](QByteArrayView raw) {
        if (keep && pending.isEmpty() && passOver(raw, inKeptGroup, keptKeys))
            return;
        QString line = QString::fromUtf8(raw).trimmed();
        if (!pending.isEmpty()) {
            pending += u' ';
            pending += line;
            line = std::exchange(pending, QString());
        }
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            return;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            inKeptGroup = keep && group == keep->group;
            if (!keep || inKeptGroup)
                file.groups_.insert(group);
            return;
        }
        if (line.endsWith(u'\\') && !line.endsWith(QStringLiteral("\\\\"))) {
            line.chop(1);
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1); // the start is trimmed already
            pending = std::move(line);
            return;
        }
        const auto eq = line.indexOf(u'=');
        if (eq <= 0 || group.isEmpty())
            return;
        QString key = line.left(eq).trimmed();
        if (!keep || (inKeptGroup && keep->keys.contains(key)))
            file.entries_ << Entry{group, std::move(key), line.mid(eq + 1).trimmed()};
    };
    for (qsizetype from = 0;;) {
        const qsizetype nl = text.indexOf('\n', from);
        take(nl < 0 ? text.sliced(from) : text.sliced(from, nl - from));
        if (nl < 0)
            break;
        from = nl + 1;
    }
    return file;
}

bool KeyFile::hasGroup(const QString &group) const { return groups_.contains(group); }

QStringList KeyFile::values(const QString &group, const QString &key) const
{
    QStringList out;
    for (const Entry &e : entries_) {
        if (e.group == group && e.key == key)
            out << e.value;
    }
    return out;
}

QString KeyFile::value(const QString &group, const QString &key) const
{
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        if (it->group == group && it->key == key)
            return it->value;
    }
    return {};
}

QString KeyFile::unescaped(const QString &v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c != u'\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const QChar n = v[++i];
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default:
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

} // namespace Platform
