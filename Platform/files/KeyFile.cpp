#include "Platform/files/KeyFile.h"

#include <utility>

namespace Platform {

KeyFile KeyFile::parse(const QByteArray &text)
{
    // One pass, each byte handled a bounded number of times: a continued
    // line grows in place instead of being copied for each of its pieces,
    // and groups are a set, so hostile files (a long run of continued lines,
    // thousands of headers) cost what their size does.
    KeyFile file;
    QString group;
    QString pending; // a continued line
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &raw : lines) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (!pending.isEmpty()) {
            pending += u' ';
            pending += line;
            line = std::exchange(pending, QString());
        }
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            file.groups_.insert(group);
            continue;
        }
        if (line.endsWith(u'\\') && !line.endsWith(QStringLiteral("\\\\"))) {
            line.chop(1);
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1); // the start is trimmed already
            pending = std::move(line);
            continue;
        }
        const auto eq = line.indexOf(u'=');
        if (eq <= 0 || group.isEmpty())
            continue;
        file.entries_ << Entry{group, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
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
