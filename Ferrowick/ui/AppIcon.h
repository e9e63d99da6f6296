#pragma once

#include "Platform/desktop/DesktopApps.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// An application's icon for its bundle path (on Linux: the folder or program
// that stands for the application), or a terminal symbol for a process that
// is no application. It fills whatever frame it is given.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const QString &path, bool isApp, QWidget *parent = nullptr);

    const QString &path() const { return path_; }
    bool isApp() const { return isApp_; }
    void setApp(const QString &path, bool isApp);

    // The icon for a path, from the process-wide cache (see AppIconCache).
    // Never blocks: a path seen for the first time gets an icon that shows
    // a faint tile until its image has been found. GUI thread only.
    static QIcon icon(const QString &path);
    // Calls `arrived` whenever an image handed out by `icon` arrives, for as
    // long as `context` lives: views that paint icons themselves repaint.
    static QMetaObject::Connection whenIconsArrive(QObject *context, std::function<void()> arrived);

    // Where the terminal symbol is drawn in a frame: inset by 15 % of the
    // frame's shorter side on every edge (6 points in a 40-point frame).
    static QRectF symbolRect(const QRectF &frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString path_;
    bool isApp_;
};

// The process-wide icon cache behind `AppIcon::icon`: one entry per path,
// compared exactly, for at most `capacity` paths; past that the path asked
// for longest ago goes (paths of ended processes and app images mounted
// under a new folder at every launch would otherwise pile up). An icon
// handed out keeps its image while its holder keeps it, and a path asked
// again is resolved again. Each new path is resolved once, off the GUI
// thread: the desktop entry whose application root (or program) is the
// path names its icon in the icon theme; any other path gets the icon of its
// file type; a key that is no absolute path gets the generic application
// icon. The icon handed out for a path is the same object before and after
// its image arrives; `iconReady` tells views to repaint.
class AppIconCache : public QObject {
    Q_OBJECT
public:
    // Finds the image for a path; runs on the cache's own background thread.
    using Resolver = std::function<QImage(const QString &path)>;

    static AppIconCache &shared();

    QIcon icon(const QString &path);
    // Whether the image of a path has been found (or the generic one chosen).
    bool isReady(const QString &path) const;
    // How many paths have been handed to the resolver.
    qint64 lookups() const { return lookups_; }
    // How many paths are cached now.
    qsizetype size() const { return entries_.size(); }
    // Well above the icons one window shows at a time.
    static constexpr qsizetype capacity = 256;
    // Replaces the resolver used for paths not yet cached (tests), or goes
    // back to the default one.
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    void useDefaultResolver() { resolver_.reset(); }
    // Forgets every entry (tests only).
    void clearForTesting();

    // The side in pixels icons are read at: 64 points on a 2x screen.
    static constexpr int imageSide = 128;
    // A resolver over these desktop entries and icon themes.
    static Resolver resolver(const QList<Platform::DesktopApps::Entry> &entries, const QStringList &iconBaseDirs,
                             const QStringList &themes);
    // The resolver the application uses: the desktop entries of the
    // workspace and the current icon theme, read when called.
    static Resolver defaultResolver();

signals:
    void iconReady(const QString &path);

private:
    struct Entry;
    // The icon handed out for a path; its engine shares the entry.
    struct Slot {
        std::shared_ptr<Entry> entry;
        QIcon icon;
        quint64 lastUse = 0;
    };

    explicit AppIconCache(QObject *parent = nullptr);
    void deliver(const QString &path, const std::weak_ptr<Entry> &entry, const QImage &image);
    void evictLeastRecentlyUsed();

    QHash<QString, Slot> entries_;
    quint64 uses_ = 0;
    std::optional<Resolver> resolver_; // the default one is made at the first lookup

    qint64 lookups_ = 0;
    friend class AppIconEngine;
};
