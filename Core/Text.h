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
// The same as a view into `path`, for callers that only compare it.
QStringView lastPathComponentView(QStringView path);

// Text from outside the program (a container, process, application, window,
// project or service name) made safe to show on one line: every control
// character (C0, DEL, C1), line or paragraph separator and bidirectional
// formatting character (embeddings, overrides, isolates, marks) is replaced
// by a visible escape, "\n", "\r" and "\t" for the common ones and
// "\uXXXX" for the rest, so it can neither break the line nor reorder what
// is shown around it. Everything else stays as it is; the result is for
// display only and is not meant to be read back.
QString displayable(const QString &text);

// The same for one line of a log: tabs stay tabs, so columns still line up.
QString displayableLine(const QString &line);

// A text for a button or menu entry shown literally: Qt reads "&" there as
// the mark of a keyboard mnemonic, "&&" as an ampersand.
QString literalMnemonic(const QString &text);

} // namespace Core::Text
