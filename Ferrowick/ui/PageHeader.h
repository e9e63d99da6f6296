#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The header row above every page: the page's medallion in its tint, its
// title and its subtitle.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    struct Title {
        QString title;
        QString subtitle;
        QString symbol;
        QColor tint;
    };

    explicit PageHeader(Title title, QWidget *parent = nullptr);

    const Title &title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Title title_;
};
