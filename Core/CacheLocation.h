#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Core {

// One cleanable developer or browser cache.
struct CacheLocation {
    // The section a location is shown in; raw values are the section titles.
    enum class Category { xcode, packages, browsers, tools };

    QString id;
    QString name;
    QString symbol;
    Category category = Category::xcode;
    // Relative to the home folder, no leading "/"; a trailing "/*" stands for
    // every entry inside that folder, anything else for the folder itself.
    QStringList paths;
    QStringList requiresQuit; // bundle identifiers that must not be running
    bool needsFullDiskAccess = false;
    QString note;

    static const QList<Category> &allCategories();
    static std::optional<Category> categoryFromRawValue(const QString &text);

    friend bool operator==(const CacheLocation &, const CacheLocation &) = default;
};

QString rawValue(CacheLocation::Category category);

size_t qHash(const CacheLocation &l, size_t seed = 0) noexcept;

} // namespace Core
