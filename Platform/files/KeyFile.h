#pragma once

#include <QByteArray>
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

    bool hasGroup(const QString &group) const;
    // Every value of the key in the group, in file order.
    QStringList values(const QString &group, const QString &key) const;
    // The last assignment (a later line overrides an earlier one), or an
    // empty string.
    QString value(const QString &group, const QString &key) const;

    // The escapes of desktop-entry strings: \s \n \t \r \\.
    static QString unescaped(const QString &value);

private:
    struct Entry {
        QString group;
        QString key;
        QString value;
    };
    QList<Entry> entries_;
    QSet<QString> groups_;
};

} // namespace Platform
