#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace Platform {

// The application's user defaults: one INI file under
// $XDG_CONFIG_HOME/Ferrowick/, written at each change. Keys are the names the
// settings and stores give them. Typed reads reject values of another type so
// a hand-edited file falls back to defaults instead of misbehaving.
class UserDefaults {
public:
    explicit UserDefaults(const QString &filePath);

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
    std::optional<QStringList> stringListValue(const QString &key) const;

    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    QString filePath() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace Platform
