#pragma once

#include <QImage>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <utility>

// The rounded panel. Its field and rows change at every key while what lies
// beneath them (the page, the dimming, the shadow and the panel's own fill)
// does not: the panel keeps those pixels as the window last drew them, and
// the field and rows paint them back under themselves. Such children are
// opaque, so a change of theirs repaints only them, never the page under
// the palette. Whenever anything beneath paints again, the panel draws it
// all once more and keeps the new pixels.
class PalettePanel : public QWidget {
public:
    explicit PalettePanel(QWidget *parent);

    // `child` paints the kept pixels under itself once there are some.
    void adopt(QWidget *child);
    // What lies beneath changed: the next paint draws it all again.
    void forget();
    // The palette is about to change its own rows: the window's next paint
    // may paint beneath them because of that, not of a change beneath.
    void expectOwnChange() { ownChange_ = true; }
    // Puts back what lies beneath `area` of `child` (in its coordinates).
    void paintBeneath(QPainter &p, const QWidget *child, const QRect &area) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setAdoptedOpaque(bool on);

    QImage kept_;
    QList<QPointer<QWidget>> adopted_;
    bool forgetting_ = false;
    bool ownChange_ = false;
    bool ownPass_ = false; // the window paints the palette's own change
};

// A widget of the panel that puts back what lies beneath it, then paints
// its own.
template <typename Base>
class OverPanel : public Base {
public:
    template <typename... Args>
    explicit OverPanel(PalettePanel *panel, Args &&...args) : Base(std::forward<Args>(args)...), panel_(panel)
    {
        panel->adopt(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            panel_->paintBeneath(p, this, event->rect());
        }
        Base::paintEvent(event);
    }

private:
    PalettePanel *panel_;
};

// The list: its viewport too puts back what lies beneath it, so rows that
// come, go or move repaint only the list.
class PaletteList : public QScrollArea {
public:
    PaletteList(PalettePanel *panel, QWidget *parent);

protected:
    // The viewport's paints come here.
    void paintEvent(QPaintEvent *event) override;

private:
    PalettePanel *panel_;
};
