#pragma once

#include <QList>
#include <QString>
#include <optional>

// The nine pages of the main window. Raw values are link hosts and the values
// of the "initialSection" default, so they never change.
enum class Section { overview, memory, vitals, localhost, projects, docker, clean, history, guardTab };

namespace Sections {

const QList<Section> &allCases();
QString rawValue(Section s);
std::optional<Section> fromRawValue(const QString &raw);
QString title(Section s);
QString symbol(Section s);
QString subtitle(Section s);
// The digit "1" … "9" at the section's position.
QChar shortcut(Section s);
QString groupTitle(Section s);

struct Group {
    QString title;
    QList<Section> sections;
};
// "Monitor", "Develop", "Maintain", in sidebar order.
const QList<Group> &groups();

} // namespace Sections

inline size_t qHash(Section s, size_t seed = 0) { return ::qHash(int(s), seed); }
