/*
 * Wraps one widget configuration in a desktop window of fixed size. The window keeps the current
 * entry and a single content view, which build makes through the content callback: once in the
 * constructor with a default entry, then whenever setEntry brings a different snapshot. Left
 * clicks leave as the widget's link.
 */
#include "FerrowickWidgets/WidgetWindow.h"

#include "FerrowickWidgets/TextLine.h"
#include "Platform/desktop/X11Session.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

WidgetWindow::WidgetWindow(Configuration widget, Family family, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus),
      widget_(std::move(widget)), family_(family)
{
    setWindowTitle(widget_.configurationDisplayName);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::PointingHandCursor);
    const QSize size = Platform::WidgetKit::displaySize(family_);
    setFixedSize(size);
    // Rounded corners that need no compositor.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

QStringList WidgetWindow::texts() const { return widgetTexts(content_); }

bool WidgetWindow::setEntry(const Entry &entry)
{
    // Compared before entry_ is overwritten. An entry with an equal snapshot is still stored, so
    // entry() is current while the existing view stays.
    const bool same = entry.snapshot == entry_.snapshot;
    entry_ = entry;
    if (same)
        return false;
    build();
    return true;
}

void WidgetWindow::build()
{
    QWidget *view = widget_.content ? widget_.content(entry_, family_) : nullptr;
    // A blank widget stands in when there is no callback or no view, so content_ is never null
    // after build and texts() can rely on it.
    if (!view)
        view = new QWidget;
    view->setParent(this);
    layout()->addWidget(view);
    if (content_) {
        layout()->removeWidget(content_);
        delete content_;
    }
    content_ = view;
    // A child added to a window already on screen stays hidden until shown, so a rebuild needs
    // this call.
    content_->show();
}

void WidgetWindow::mousePressEvent(QMouseEvent *event) { pressed_ = event->button() == Qt::LeftButton; }

void WidgetWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Both press and release must be the left button, and dragging off the window before letting
    // go cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit linkActivated(widget_.widgetURL);
}

void WidgetWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A desktop widget is no task of its own.
    Platform::X11Session::setSkipTaskbar(quint32(winId()), true);
}
