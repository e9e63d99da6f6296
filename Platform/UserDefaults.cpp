#include "Platform/UserDefaults.h"

#include "Platform/Paths.h"
#include "Platform/PrivateFiles.h"

#include <QFileInfo>

#include <cmath>

namespace Platform {

namespace {
std::unique_ptr<UserDefaults> &standardSlot()
{
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
} // namespace

UserDefaults::UserDefaults(const QString &filePath)
{
    // The settings hold the user's project commands and rules: the folder
    // and the file are the user's alone, like the data folder. The file is
    // made 0600 before the first write, and every rewrite keeps the mode of
    // the file it replaces.
    PrivateFiles::makePrivate(QFileInfo(filePath).path(), filePath);
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

UserDefaults &UserDefaults::standard()
{
    auto &slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(defaultFilePath());
    return *slot;
}

void UserDefaults::resetStandard(const QString &filePath)
{
    standardSlot() = std::make_unique<UserDefaults>(filePath);
}

QString UserDefaults::defaultFilePath()
{
    return Paths::fromEnvironment().configHome + QStringLiteral("/Ferrowick/Ferrowick.conf");
}

bool UserDefaults::contains(const QString &key) const { return settings_->contains(key); }

QVariant UserDefaults::value(const QString &key) const { return settings_->value(key); }

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files hold text: only the two words a boolean writes count.
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == u"true")
            return true;
        if (v.toString() == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt)
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 i = v.toString().toLongLong(&ok, 10);
        if (ok)
            return i;
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = settings_->value(key);
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        d = v.toString().toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // A list of one item reads back as a plain string from an INI file.
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    return std::nullopt;
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    settings_->sync();
}

void UserDefaults::remove(const QString &key)
{
    settings_->remove(key);
    settings_->sync();
}

QString UserDefaults::filePath() const { return settings_->fileName(); }

} // namespace Platform
