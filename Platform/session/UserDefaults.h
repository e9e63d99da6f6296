#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>

namespace Platform {

// The application's user defaults: one INI file under
// $XDG_CONFIG_HOME/Ferrowick/, written at each change. Keys are the names the
// settings and stores give them. Typed reads reject values of another type so
// a hand-edited file falls back to defaults instead of misbehaving.
//
// QSettings writes through a link planted at its file, so it works on a
// private copy, and each change replaces the real file atomically (a 0600
// temporary file renamed over it). A folder that is not the user's alone is
// neither read nor written: the application runs on its defaults and
// `problem` says why.
class UserDefaults {
public:
    // A settings file larger than this, or of more lines, is not one we
    // wrote: the application's keys are a few dozen lines.
    static constexpr qsizetype maxFileBytes = 1024 * 1024;
    static constexpr qsizetype maxFileLines = 4096;

    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();

    // The process-wide defaults, at the path the environment gives.
    static UserDefaults &standard();
    // Tests point the standard defaults at a temporary file.
    static void resetStandard(const QString &filePath);

    static QString defaultFilePath();

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    // A stored JSON array, its elements that are strings; also the lists
    // older versions stored. A plain string is not a list.
    std::optional<QStringList> stringListValue(const QString &key) const;

    // A QStringList is stored as the text of a JSON array.
    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    QString filePath() const;
    // Why the settings file is neither read nor written, or nothing.
    const std::optional<QString> &problem() const { return problem_; }

private:
    // Puts the file's current content into the working copy.
    void reload();
    void refresh() const;
    void store();

    QString filePath_;
    std::optional<QString> problem_;
    std::unique_ptr<QTemporaryDir> scratch_; // holds the private copy
    std::unique_ptr<QSettings> settings_;
    std::array<qint64, 5> version_{}; // of the file the copy was read from
};

} // namespace Platform
