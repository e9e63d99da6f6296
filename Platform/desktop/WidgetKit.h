#pragma once

#include "Core/Date.h"
#include "Platform/files/Paths.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

// The link between the application and the widget host, and the small API
// the widgets are written against: families, timelines and their reload
// policy, the shared folder both programs reach, the reload signal on the
// session bus, and opening a widget's link in the application.
namespace Platform::WidgetKit {

inline QString interfaceName() { return QStringLiteral("dev.ferrowick.Ferrowick.Widgets"); }
inline QString objectPath() { return QStringLiteral("/dev/ferrowick/Ferrowick/Widgets"); }
inline QString reloadSignalName() { return QStringLiteral("ReloadAllTimelines"); }

// Broadcasts the reload signal on the session bus. Safe from any thread;
// false when there is no session bus (nothing is delivered then).
bool reloadAllTimelines();

// The sizes a widget is drawn in.
enum class WidgetFamily { systemSmall, systemMedium };

// The host's window size for a family, in device-independent pixels.
QSize displaySize(WidgetFamily family);

// What the host tells a provider about the widget it asks for.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    bool isPreview = false; // a sample for a gallery, not a placed widget
};

// When the host asks a provider for its next timeline.
struct TimelineReloadPolicy {
    enum class Kind { atEnd, after, never };
    Kind kind = Kind::atEnd;
    Core::Date date; // with `after`

    static TimelineReloadPolicy atEnd() { return {Kind::atEnd, {}}; }
    static TimelineReloadPolicy after(Core::Date date) { return {Kind::after, date}; }
    static TimelineReloadPolicy never() { return {Kind::never, {}}; }

    friend bool operator==(const TimelineReloadPolicy &, const TimelineReloadPolicy &) = default;
};

// The entries a widget shows in turn, each from its own `date` on, and when
// to ask again.
template <typename Entry>
struct Timeline {
    QList<Entry> entries;
    TimelineReloadPolicy policy;
};

// A widget the user cannot configure: its kind, the texts a gallery shows,
// the families it comes in, the link a click opens and the view it draws for
// one entry of its provider's timeline.
template <typename Entry>
struct StaticConfiguration {
    QString kind;
    QString configurationDisplayName;
    QString description;
    QList<WidgetFamily> supportedFamilies;
    QString widgetURL;
    std::function<QWidget *(const Entry &, WidgetFamily)> content;
};

// The moment a timeline asks to be replaced: its policy's date, the last
// entry's date for `atEnd` (`fallback` when it has none), nothing for `never`.
std::optional<Core::Date> reloadDate(const TimelineReloadPolicy &policy, std::optional<Core::Date> lastEntryDate,
                                     Core::Date fallback);

// Milliseconds from `now` until `when`, within 0 and a timer's range.
int millisecondsUntil(Core::Date when, Core::Date now);

// The shared folder of an app group, as both programs reach it: nothing for
// a group other than our own, or without an absolute data folder.
std::optional<QString> containerURL(const QString &appGroup, const Paths &paths = Paths::fromEnvironment());

// The content of `fileName` directly inside `container`, or nothing when the
// folder or the file is a symbolic link, the file is not a regular file, is
// unreadable, or is larger than `maxBytes`. Never blocks on a FIFO.
std::optional<QByteArray> readContainerFile(const QString &container, const QString &fileName, qint64 maxBytes);

// Tells its owner when a widget host should rebuild every timeline: on the
// reload signal, from any sender on `bus`.
class ReloadListener : public QObject {
    Q_OBJECT
public:
    explicit ReloadListener(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ReloadListener() override;

    // False when there is no bus to listen on.
    bool isListening() const { return listening_; }

signals:
    void reloadRequested();

private slots:
    void onReloadSignal();

private:
    QDBusConnection bus_;
    bool listening_ = false;
};

// Watches the shared folder for a new file. The writer replaces the file by
// renaming another over it, so the folder is watched, not the file; while the
// folder does not exist yet, its nearest existing parent stands in. Bursts of
// changes (the temporary file, then the rename) come out as one `changed`.
class ContainerWatcher : public QObject {
    Q_OBJECT
public:
    explicit ContainerWatcher(const QString &container, QObject *parent = nullptr);

    // The folder watched now: the container, or a parent while it is missing.
    QString watchedFolder() const;

signals:
    void changed();

private:
    void arm();

    QString container_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

// Opens one of the application's own links. The running application gets it
// through its single-instance name (the bus may start it from its activation
// file); without an answer, `program` is started with the link, and without a
// program the desktop's handler for the scheme opens it.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    enum class Route { application, program, desktop, failed };
    Q_ENUM(Route)

    LinkOpener(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
               const QString &program, QObject *parent = nullptr);

    // Returns at once; `opened` tells how the link went.
    void open(const QString &url);

signals:
    void opened(const QString &url, Platform::WidgetKit::LinkOpener::Route route);

private:
    void openWithoutApplication(const QString &url);

    QDBusConnection bus_;
    QString serviceName_;
    QString objectPath_;
    QString program_;
};

} // namespace Platform::WidgetKit
