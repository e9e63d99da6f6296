#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

// One entry of the folder the storage map shows.
struct StorageItem {
    QString path;                // folder path + "/" + entry name
    bool isDirectory = false;    // a real folder; a symbolic link never is
    std::optional<quint64> size; // allocated bytes; absent until measured

    const QString &id() const { return path; }
    friend bool operator==(const StorageItem &, const StorageItem &) = default;
};

inline size_t qHash(const StorageItem &i, size_t seed = 0)
{
    return qHashMulti(seed, i.path, i.isDirectory, i.size.has_value(), i.size.value_or(0));
}
