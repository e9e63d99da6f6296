#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// One line of text in a widget: elided at its end when it does not fit,
// never wrapped.
class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    // Left-aligned unless told otherwise.
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// Every text a widget view shows, in reading order (its children's order).
QStringList widgetTexts(const QWidget *view);
