#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QString>

// A page of the main window, named by its raw value: the host of its link
// and the value of the "initialSection" default, so a raw value never
// changes. Which pages exist, and in what order, is up to the features that
// register them; the named ones below are the pages of this application,
// for the links between them.
class Section {
public:
    constexpr explicit Section(const char *raw) : raw_(raw) {}

    QString rawValue() const { return QString::fromLatin1(raw_); }
    QLatin1StringView raw() const { return QLatin1StringView(raw_); }
    friend bool operator==(Section a, Section b) { return a.raw() == b.raw(); }

    static const Section overview;
    static const Section memory;
    static const Section vitals;
    static const Section localhost;
    static const Section projects;
    static const Section docker;
    static const Section clean;
    static const Section history;
    static const Section guardTab;

private:
    const char *raw_;
};

inline constexpr Section Section::overview{"overview"};
inline constexpr Section Section::memory{"memory"};
inline constexpr Section Section::vitals{"vitals"};
inline constexpr Section Section::localhost{"localhost"};
inline constexpr Section Section::projects{"projects"};
inline constexpr Section Section::docker{"docker"};
inline constexpr Section Section::clean{"clean"};
inline constexpr Section Section::history{"history"};
inline constexpr Section Section::guardTab{"guardTab"};

inline size_t qHash(Section s, size_t seed = 0) { return qHash(s.raw(), seed); }
