#include "Ferrowick/ui/AppIcon.h"

#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/engine/Workspace.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

namespace {

// The icon an installed desktop entry names for the application at `path`.
QIcon lookUp(const QString &path)
{
    for (const auto &entry : Workspace::shared().index().entries()) {
        if (entry.root != path || entry.icon.isEmpty())
            continue;
        // Icon= is either a theme name or an absolute file.
        const QIcon icon = QFileInfo(entry.icon).isAbsolute() ? QIcon(entry.icon) : QIcon::fromTheme(entry.icon);
        if (!icon.isNull())
            return icon;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

} // namespace

AppIcon::AppIcon(const QString &path, bool isApp, QWidget *parent) : QWidget(parent), path_(path), isApp_(isApp) {}

QIcon AppIcon::icon(const QString &path)
{
    static QHash<QString, QIcon> cache; // only grows, one entry per path ever shown
    if (const auto it = cache.constFind(path); it != cache.cend())
        return *it;
    const QIcon found = lookUp(path);
    cache.insert(path, found);
    return found;
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    if (!isApp_) {
        const qreal side = std::max<qreal>(1, std::min(frame.width(), frame.height()) - 2 * 6);
        const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
        const QPixmap terminal = Theme::symbol(QStringLiteral("terminal.fill"), Theme::secondary(palette()), side,
                                               devicePixelRatioF());
        p.drawPixmap(box, terminal, QRectF(terminal.rect()));
        return;
    }
    const QIcon image = icon(path_);
    if (image.isNull()) {
        // No icon anywhere: a plain tile keeps the rows aligned.
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::primary(palette()), 0.12));
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 4, 4);
        return;
    }
    image.paint(&p, rect());
}
