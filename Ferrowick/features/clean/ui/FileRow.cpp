#include "Ferrowick/features/clean/ui/FileRow.h"

#include "Ferrowick/features/clean/HomePath.h"
#include "Ferrowick/features/clean/ui/FileListModel.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kInset = 12;
constexpr int kIcon = 22;
constexpr int kSizeWidth = 80;
constexpr int kDateWidth = 96;
constexpr int kSpacing = 10;

// Anything before the year 1 counts as no date at all.
constexpr double kDistantPast = -62135596800.0;

} // namespace

FileRow::FileRow(QString home, bool showDate, std::function<void(const QString &)> reveal, QObject *parent)
    : QStyledItemDelegate(parent), home_(std::move(home)), showDate_(showDate), reveal_(std::move(reveal))
{
}

QRect FileRow::checkRect(const QRect &row) { return QRect(row.left() + kInset, row.center().y() - 8, 16, 16); }

QRect FileRow::revealRect(const QRect &row) { return QRect(row.right() - kInset - 22, row.center().y() - 11, 22, 22); }

QString FileRow::folderText(const QString &path, const QString &home)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : path.left(slash);
    return abbreviatingHome(folder, home);
}

QString FileRow::dateText(Core::Date date)
{
    if (date.secondsSince1970 <= kDistantPast)
        return {};
    return dayString(date);
}

QSize FileRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), height);
}

void FileRow::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QString header = index.data(FileListModel::HeaderRole).toString();
    if (!header.isEmpty()) {
        p->setFont(SystemStyle::callout());
        p->setPen(Theme::secondary(pal));
        p->drawText(r.adjusted(kInset, 0, -kInset, -6), Qt::AlignLeft | Qt::AlignBottom, header);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, Theme::withOpacity(Theme::primary(pal), 0.04));
    p->setPen(Theme::withOpacity(Theme::primary(pal), 0.08));
    p->drawLine(r.left() + kInset + 16 + kSpacing, r.bottom(), r.right() - kInset, r.bottom());

    // The checkbox is drawn here, in the palette's own tones, so it reads
    // the same on light and dark lists.
    const QRectF box = QRectF(checkRect(r)).adjusted(1.5, 1.5, -1.5, -1.5);
    if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
        p->setPen(Qt::NoPen);
        p->setBrush(pal.color(QPalette::Highlight));
        p->drawRoundedRect(box, 3, 3);
        QPen tick(pal.color(QPalette::HighlightedText), 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p->setPen(tick);
        p->setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        const qreal w = box.width();
        p->drawPolyline(QList<QPointF>{o + QPointF(w * 0.22, w * 0.52), o + QPointF(w * 0.42, w * 0.72),
                                       o + QPointF(w * 0.78, w * 0.3)});
    } else {
        p->setPen(QPen(Theme::withOpacity(Theme::primary(pal), 0.45), 1));
        p->setBrush(Theme::withOpacity(Theme::primary(pal), 0.04));
        p->drawRoundedRect(box, 3, 3);
    }

    const QString path = index.data(FileListModel::PathRole).toString();
    int x = checkRect(r).right() + 1 + kSpacing;
    AppIcon::icon(path).paint(p, QRect(x, r.center().y() - kIcon / 2, kIcon, kIcon));
    x += kIcon + kSpacing;

    const QRect reveal = revealRect(r);
    int right = reveal.left() - kSpacing;
    const QRect sizeBox(right - kSizeWidth, r.top(), kSizeWidth, r.height());
    right = sizeBox.left() - kSpacing;
    p->setFont(SystemStyle::body());
    p->setPen(Theme::primary(pal));
    p->drawText(sizeBox, Qt::AlignRight | Qt::AlignVCenter,
                byteString(index.data(FileListModel::SizeRole).toULongLong()));
    if (showDate_) {
        const QString date = dateText(Core::Date{index.data(FileListModel::ModifiedRole).toDouble()});
        if (!date.isEmpty()) {
            const QRect dateBox(right - kDateWidth, r.top(), kDateWidth, r.height());
            p->setFont(SystemStyle::caption());
            p->setPen(Theme::secondary(pal));
            p->drawText(dateBox, Qt::AlignRight | Qt::AlignVCenter, date);
            right = dateBox.left() - kSpacing;
        }
    }

    const int textWidth = std::max(0, right - x);
    const QFont nameFont = SystemStyle::body();
    const QFont folderFont = SystemStyle::caption();
    const int nameH = QFontMetrics(nameFont).height(), folderH = QFontMetrics(folderFont).height();
    const int top = r.center().y() - (nameH + 1 + folderH) / 2;
    p->setFont(nameFont);
    p->setPen(Theme::primary(pal));
    p->drawText(QRect(x, top, textWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    p->setFont(folderFont);
    p->setPen(Theme::secondary(pal));
    p->drawText(QRect(x, top + nameH + 1, textWidth, folderH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(folderFont).elidedText(folderText(path, home_), Qt::ElideMiddle, textWidth));

    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QPixmap glass = Theme::symbol(QStringLiteral("magnifyingglass"), Theme::secondary(pal), 14, dpr);
    p->drawPixmap(QRect(reveal.center().x() - 7, reveal.center().y() - 7, 14, 14), glass);
    p->restore();
}

bool FileRow::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                          const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.data(FileListModel::HeaderRole).toString().isEmpty())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (checkRect(option.rect).adjusted(-4, -4, 4, 4).contains(at)) {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    if (revealRect(option.rect).contains(at)) {
        if (reveal_)
            reveal_(index.data(FileListModel::PathRole).toString());
        return true;
    }
    return false;
}

bool FileRow::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                        const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.data(FileListModel::HeaderRole).toString().isEmpty() &&
        revealRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Show in File Manager"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
