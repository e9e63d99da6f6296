#include "Platform/session/UserDefaults.h"

#include "Platform/files/Paths.h"
#include "Platform/files/PrivateFiles.h"
#include "Platform/files/WholeFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

#include <array>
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
    if (problem_) {
        *problem_ += QStringLiteral(" Settings are neither read nor saved there; Ferrowick runs on its defaults.");
        qWarning().noquote() << *problem_;
    } else {
        PrivateFiles::makePrivate(folder, filePath);
    }
    // The working copy lives in a private temporary folder; without one the
    // settings stay in memory.
    scratch_ = std::make_unique<QTemporaryDir>();
    reload();
}

namespace {
// What tells one version of the settings file from the next.
std::array<qint64, 5> versionOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec)};
}
} // namespace

void UserDefaults::refresh() const
{
    // Another instance in this process (or a hand edit) may have replaced
    // the file; QSettings instances shared their view of a file, and so do
    // these.
    if (!problem_ && versionOf(filePath_) != version_)
        const_cast<UserDefaults *>(this)->reload();
}

void UserDefaults::reload()
{
    version_ = versionOf(filePath_);
    const QString copy = scratch_->isValid() ? scratch_->filePath(QStringLiteral("settings.conf")) : QString();
    settings_.reset();
    if (!copy.isEmpty()) {
        QFile file(copy);
        const auto bytes = problem_ ? std::nullopt : readSettings(filePath_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && bytes)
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

void UserDefaults::resetStandard(const QString &filePath) { standardSlot() = std::make_unique<UserDefaults>(filePath); }

QString UserDefaults::defaultFilePath()
{
    return Paths::fromEnvironment().configHome + QStringLiteral("/Ferrowick/Ferrowick.conf");
}

bool UserDefaults::contains(const QString &key) const
{
    refresh();
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    refresh();
    return settings_->value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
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
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = value(key);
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
    const QVariant v = value(key);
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
    const QVariant v = value(key);
    // Older versions let QSettings write lists: two items or more read back
    // as a list, the empty list as "@Invalid()", and both are taken as they
    // are until the next write stores them as JSON. Their list of one item
    // was written exactly as a string is, so it reads as one: not a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (!v.isValid() && settings_->contains(key))
        return QStringList{};
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    // Element by element: a stray element does not cost the others.
    QStringList list;
    for (const QJsonValue &item : doc.array()) {
        if (item.isString())
            list.append(item.toString());
    }
    return list;
}

namespace {
// A list is stored as the text of a JSON array, which no plain string of the
// INI file can be mistaken for; QSettings writes a list of one item exactly
// as it writes a string.
QVariant storedForm(const QVariant &value)
{
    if (value.typeId() != QMetaType::QStringList)
        return value;
    const QJsonArray array = QJsonArray::fromStringList(value.toStringList());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
} // namespace

void UserDefaults::set(const QString &key, const QVariant &value)
{
    refresh(); // what another instance wrote since stays
    settings_->setValue(key, storedForm(value));
    store();
}

void UserDefaults::remove(const QString &key)
{
    refresh();
    settings_->remove(key);
    store();
}

void UserDefaults::store()
{
    settings_->sync();
    // A copy read from a damaged file (FormatError) is still written whole.
    if (problem_ || !scratch_->isValid() || settings_->status() == QSettings::AccessError)
        return;
    // Our own copy in our own private folder: read back whole, then put in
    // place by rename, so a link at the settings path is replaced, never
    // written through.
    const auto bytes = WholeFile::readRegular(settings_->fileName(), std::numeric_limits<qsizetype>::max(),
                                              WholeFile::Overlong::cut, WholeFile::Links::refuse);
    if (bytes && PrivateFiles::writeAtomically(filePath_, *bytes))
        version_ = versionOf(filePath_);
    else
        qWarning().noquote() << QStringLiteral("The settings could not be saved to %1.").arg(filePath_);
}

QString UserDefaults::filePath() const { return filePath_; }

} // namespace Platform
