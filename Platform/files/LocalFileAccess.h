#pragma once

#include "Core/FileAccess.h"

namespace Platform {

// The real file system behind Core::FileAccess.
class LocalFileAccess final : public Core::FileAccess {
public:
    std::optional<QStringList> contentsOfDirectory(const QString &path) const override;
    bool fileExists(const QString &path, bool *isDirectory = nullptr) const override;
    bool isSymbolicLink(const QString &path) const override;
    std::optional<QByteArray> contents(const QString &path, qint64 maxBytes) const override;
    std::unique_ptr<Enumerator> enumerator(const QString &root) const override;

    // A package is a folder shown as one item (an application bundle); the
    // enumerator does not descend into one.
    static bool isPackageName(const QString &name);
};

} // namespace Platform
