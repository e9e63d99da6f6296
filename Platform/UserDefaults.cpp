#include "Platform/UserDefaults.h"

#include "Platform/Paths.h"
#include "Platform/PrivateFiles.h"
#include "Platform/WholeFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace Platform {

namespace {
std::unique_ptr<UserDefaults> &standardSlot()
{
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
} // namespace

namespace {
// The settings file's bytes, or nothing when there is none to use: a link, a
// FIFO or a device in its place, or a file too large to be ours.
std::optional<QByteArray> readSettings(const QString &filePath)
{
    auto bytes = WholeFile::readRegular(filePath, UserDefaults::maxFileBytes, WholeFile::Overlong::refuse,
                                        WholeFile::Links::refuse);
    if (bytes && bytes->count('\n') > UserDefaults::maxFileLines)
        return std::nullopt;
    return bytes;
}
} // namespace

UserDefaults::UserDefaults(const QString &filePath) : filePath_(filePath)
{
    // The settings hold the user's project commands and rules: the folder
    // and the file are the user's alone, like the data folder.
    const QString folder = QFileInfo(filePath).path();
    problem_ = PrivateFiles::preparePrivateFolder(folder);
    std::optional<QByteArray> bytes;
    if (problem_) {
        *problem_ += QStringLiteral(" Settings are neither read nor saved there; Ferrowick runs on its defaults.");
        qWarning().noquote() << *problem_;
    } else {
        PrivateFiles::makePrivate(folder, filePath);
        bytes = readSettings(filePath);
    }
    // The working copy lives in a private temporary folder; without one the
    // settings stay in memory.
    scratch_ = std::make_unique<QTemporaryDir>();
    const QString copy = scratch_->isValid() ? scratch_->filePath(QStringLiteral("settings.conf")) : QString();
    if (bytes && !copy.isEmpty()) {
        QFile file(copy);
        if (file.open(QIODevice::WriteOnly))
            file.write(*bytes);
    }
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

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
    store();
}

void UserDefaults::remove(const QString &key)
{
    settings_->remove(key);
    store();
}

void UserDefaults::store()
{
    settings_->sync();
    if (problem_ || !scratch_->isValid() || settings_->status() != QSettings::NoError)
        return;
    // Our own copy in our own private folder: read back whole, then put in
    // place by rename, so a link at the settings path is replaced, never
    // written through.
    const auto bytes = WholeFile::readRegular(settings_->fileName(), std::numeric_limits<qsizetype>::max(),
                                              WholeFile::Overlong::cut, WholeFile::Links::refuse);
    if (!bytes || !PrivateFiles::writeAtomically(filePath_, *bytes))
        qWarning().noquote() << QStringLiteral("The settings could not be saved to %1.").arg(filePath_);
}

QString UserDefaults::filePath() const { return filePath_; }

} // namespace Platform
