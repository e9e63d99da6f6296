#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Locale-independent text rules shared by the whole library.
namespace Core::Text {

// Full Unicode lower-case mapping, the same in every locale.
QString lowercased(const QString &s);

// Plain string order: Unicode scalar values after canonical normalisation.
int plainCompare(const QString &a, const QString &b);
inline bool plainLess(const QString &a, const QString &b) { return plainCompare(a, b) < 0; }
void plainSort(QStringList &list);

// ASCII decimal digits (leading zeros allowed) that fit 16 bits unsigned;
// nothing for anything else.
std::optional<quint16> parseUInt16Digits(QStringView digits);

// The last path component, as a file URL would give it ("/a/b/" gives "b").
QString lastPathComponent(const QString &path);

} // namespace Core::Text
