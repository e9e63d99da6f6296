#pragma once

#include <QHashFunctions>
#include <QString>

namespace Core {

// One file or folder left behind by an application that is no longer
// installed.
struct Leftover {
    QString path;            // absolute path of the entry
    QString guessedBundleID; // the key the entry was matched by
    quint64 size = 0;        // allocated size in bytes, measured by the scanner

    const QString &id() const { return path; }

    friend bool operator==(const Leftover &, const Leftover &) = default;
};

inline size_t qHash(const Leftover &l, size_t seed = 0) { return qHashMulti(seed, l.path, l.guessedBundleID, l.size); }

} // namespace Core
