#pragma once

#include <QAbstractButton>

// A link-styled button in caption size, in the link colour of the moment
// (the section's tint inside the main window).
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
