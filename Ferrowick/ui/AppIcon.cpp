#include "Ferrowick/ui/AppIcon.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/IconTheme.h"
#include "Platform/files/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <unordered_map>

// One cached path: its image once found. Touched on the GUI thread only.
struct AppIconCache::Entry {
    QImage image;
    bool ready = false;
};

// Paints a cache entry: its image fitted into the rectangle, or a faint tile
// while the image is still being looked for. Copies share the entry, so an
// icon handed out before its image arrived shows the image afterwards, and
// keeps it after the cache let its path go.
class AppIconEngine : public QIconEngine {
public:
    explicit AppIconEngine(std::shared_ptr<AppIconCache::Entry> entry) : entry_(std::move(entry)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const auto &entry = entry_;
        if (!entry->ready || entry->image.isNull()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(128, 128, 128, 30));
            const qreal r = std::min(rect.width(), rect.height()) * 0.2;
            painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), r, r);
            painter->restore();
            return;
        }
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::max(1, std::min(rect.width(), rect.height()));
        const QPixmap pm = scaled(*entry, side, dpr);
        const QRectF target(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        painter->drawPixmap(target, pm, QRectF(pm.rect()));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new AppIconEngine(entry_); }
    QString key() const override { return QStringLiteral("AppIconEngine"); }
    bool isNull() override { return false; }

private:
    // Scaled once per image, size and pixel ratio: the many paths that show
    // one image (every program without an icon of its own) share it.
    static QPixmap scaled(const AppIconCache::Entry &entry, int side, qreal dpr)
    {
        struct Key {
            qint64 image;
            int side;
            long dpr;
            bool operator==(const Key &) const = default;
        };
        struct Hash {
            size_t operator()(const Key &k) const noexcept { return qHashMulti(0, k.image, k.side, k.dpr); }
        };
        // GUI thread only; kept, like the cache, as long as the process.
        static auto &drawn = *new std::unordered_map<Key, QPixmap, Hash>;
        const Key key{entry.image.cacheKey(), side, std::lround(dpr * 100)};
        if (const auto it = drawn.find(key); it != drawn.end())
            return it->second;
        if (drawn.size() >= size_t(AppIconCache::capacity))
            drawn.clear();
        const int px = std::max(1, int(std::lround(side * dpr)));
        QPixmap pm = QPixmap::fromImage(entry.image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pm.setDevicePixelRatio(dpr);
        drawn.emplace(key, pm);
        return pm;
    }

    std::shared_ptr<AppIconCache::Entry> entry_;
};

namespace {

// An image file read at about `side` pixels square (vector images drawn at
// that size), centred on a transparent square.
QImage readImage(const QString &file, int side)
{
    QImageReader reader(file);
    const QSize natural = reader.size();
    if (natural.isValid() && (reader.format() == "svg" || reader.format() == "svgz"))
        reader.setScaledSize(natural.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() != side && image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.drawImage(QPointF((side - image.width()) / 2.0, (side - image.height()) / 2.0), image);
    p.end();
    return square;
}

// The icon names to try for a path, most specific first.
QStringList iconNames(const QString &path, const QList<Platform::DesktopApps::Entry> &entries)
{
    const QString generic = QStringLiteral("application-x-executable");
    if (!QDir::isAbsolutePath(path))
        return {generic}; // a group key that names no file
    QStringList names;
    for (const auto &e : entries) {
        if (!e.icon.isEmpty() && (e.root == path || e.executable == path)) {
            names << e.icon;
            break;
        }
    }
    static const QMimeDatabase mime; // thread-safe
    const QMimeType type = mime.mimeTypeForFile(path);
    if (type.isValid()) {
        names << type.iconName() << type.genericIconName();
        if (QFileInfo(path).isDir())
            names << QStringLiteral("folder");
    }
    names << generic;
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

} // namespace

AppIconCache::AppIconCache(QObject *parent) : QObject(parent) {}

AppIconCache &AppIconCache::shared()
{
    static AppIconCache *cache = new AppIconCache; // lives as long as the process
    return *cache;
}

AppIconCache::Resolver AppIconCache::resolver(const QList<Platform::DesktopApps::Entry> &entries,
                                              const QStringList &iconBaseDirs, const QStringList &themes)
{
    struct State {
        State(QList<Platform::DesktopApps::Entry> e, Platform::IconTheme::Lookup l)
            : entries(std::move(e)), lookup(std::move(l))
        {
        }
        QMutex mutex; // the lookup keeps the themes it read
        QList<Platform::DesktopApps::Entry> entries;
        Platform::IconTheme::Lookup lookup;
        // Many paths end at one icon file (every program of a build shows
        // the executable's): it is read once and its image shared.
        QHash<QString, QImage> images;
    };
    auto state = std::make_shared<State>(entries, Platform::IconTheme::Lookup(iconBaseDirs, themes));
    return [state](const QString &path) -> QImage {
        QMutexLocker lock(&state->mutex);
        for (const QString &name : iconNames(path, state->entries)) {
            const auto file = state->lookup.find(name, imageSide);
            if (!file)
                continue;
            if (const auto it = state->images.constFind(*file); it != state->images.cend())
                return *it;
            QImage image = readImage(*file, imageSide);
            if (image.isNull())
                continue;
            if (state->images.size() >= capacity)
                state->images.clear();
            state->images.insert(*file, image);
            return image;
        }
        return {};
    };
}

AppIconCache::Resolver AppIconCache::defaultResolver()
{
    // Read on the GUI thread, where the icon theme lives; the lookups
    // themselves run in the background. The installed entries are the ones
    // the workspace was built from.
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName()};
    themes.removeAll(QString());
    return resolver(Platform::DesktopApps::Index::installed().entries(),
                    Platform::IconTheme::baseDirs(Platform::Paths::fromEnvironment()), themes);
}

QIcon AppIconCache::icon(const QString &path)
{
    auto it = entries_.find(path);
    if (it != entries_.end()) {
        it->lastUse = ++uses_;
        return it->icon;
    }
    if (entries_.size() >= capacity)
        evictLeastRecentlyUsed();
    auto entry = std::make_shared<Entry>();
    it = entries_.insert(path, Slot{entry, QIcon(new AppIconEngine(entry)), ++uses_});
    ++lookups_;
    if (!resolver_)
        resolver_ = defaultResolver();
    // The cache lives as long as the process, so the answer always has
    // somewhere to go; it is delivered on the GUI thread, to the entry itself
    // even when its path has gone from the cache meanwhile.
    AppIconCache *cache = this;
    const Resolver resolve = *resolver_;
    const std::weak_ptr<Entry> target = entry;
    Pools::utility()->start([cache, path, target, resolve] {
        const QImage image = resolve ? resolve(path) : QImage();
        QMetaObject::invokeMethod(
            cache, [cache, path, target, image] { cache->deliver(path, target, image); }, Qt::QueuedConnection);
    });
    return it->icon;
}

// A linear search: it runs only when a path never seen before arrives.
void AppIconCache::evictLeastRecentlyUsed()
{
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

void AppIconCache::deliver(const QString &path, const std::weak_ptr<Entry> &target, const QImage &image)
{
    const std::shared_ptr<Entry> held = target.lock();
    if (!held)
        return; // neither the cache nor any view holds it any more
    Entry &entry = *held;
    entry.image = image;
    if (entry.image.isNull()) {
        // Nothing in the icon theme: the generic application symbol, one
        // image shared by every such path.
        static const QImage generic =
            Theme::symbol(QStringLiteral("macwindow"), QColor(140, 140, 146), imageSide, 1.0, 1.5).toImage();
        entry.image = generic;
    }
    entry.ready = true;
    emit iconReady(path);
}

bool AppIconCache::isReady(const QString &path) const
{
    const auto it = entries_.constFind(path);
    return it != entries_.cend() && it->entry->ready;
}

void AppIconCache::clearForTesting()
{
    entries_.clear();
    lookups_ = 0;
}

AppIcon::AppIcon(const QString &path, bool isApp, QWidget *parent) : QWidget(parent), path_(path), isApp_(isApp)
{
    connect(&AppIconCache::shared(), &AppIconCache::iconReady, this, [this](const QString &ready) {
        if (isApp_ && ready == path_)
            update();
    });
}

void AppIcon::setApp(const QString &path, bool isApp)
{
    if (path == path_ && isApp == isApp_)
        return;
    path_ = path;
    isApp_ = isApp;
    update();
}

QIcon AppIcon::icon(const QString &path) { return AppIconCache::shared().icon(path); }

QMetaObject::Connection AppIcon::whenIconsArrive(QObject *context, std::function<void()> arrived)
{
    return connect(&AppIconCache::shared(), &AppIconCache::iconReady, context,
                   [arrived = std::move(arrived)](const QString &) { arrived(); });
}

QRectF AppIcon::symbolRect(const QRectF &frame)
{
    const qreal side = std::min(frame.width(), frame.height());
    const qreal inset = side * 0.15;
    const qreal inner = std::max<qreal>(1, side - 2 * inset);
    return {frame.center().x() - inner / 2, frame.center().y() - inner / 2, inner, inner};
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isApp_) {
        const QRectF box = symbolRect(QRectF(rect()));
        const QPixmap terminal = Theme::symbol(QStringLiteral("terminal.fill"), Theme::secondary(palette()),
                                               box.width(), devicePixelRatioF());
        p.drawPixmap(box, terminal, QRectF(terminal.rect()));
        return;
    }
    icon(path_).paint(&p, rect());
}
