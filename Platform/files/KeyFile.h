#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Platform {

// The "[Group]" / "Key=Value" text of desktop entries and systemd unit files,
// read as written: no locale variants merged, no keys rewritten. Comments
// ("#", ";") and lines without "=" are skipped; a unit file's line ending in
// a backslash continues on the next line. Values keep every assignment in
// order, so a repeated key (WantedBy=, ExecStart=) can be read in full.
class KeyFile {
public:
    static KeyFile parse(const QByteArray &text);

    // The keys of one group that a reader of many files keeps.
    struct Selection {
        QString group;
        QStringList keys;
    };
    // Keeps only the selected keys, read exactly as the whole parse reads
    // them; the rest of the text is passed over without being decoded, so
    // what a file holds beyond them costs neither time nor memory. Only the
    // selected group is known to hasGroup.
    static KeyFile parse(const QByteArray &text, const Selection &keep);

    bool hasGroup(const QString &group) const;
    // Every value of the key in the group, in file order.
    QStringList values(const QString &group, const QString &key) const;
    // The last assignment (a later line overrides an earlier one), or an
    // empty string.
    QString value(const QString &group, const QString &key) const;

    // The escapes of desktop-entry strings: \s \n \t \r \\.
    static QString unescaped(const QString &value);

private:
    static KeyFile parse(QByteArrayView text, const Selection *keep);

    struct Entry {
        QString group;
        QString key;
        QString value;
    };
    QList<Entry> entries_;
    QSet<QString> groups_;
};

} // namespace Platform
