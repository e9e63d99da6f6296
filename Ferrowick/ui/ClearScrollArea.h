#pragma once

#include <QScrollArea>

// A vertical scroll area that paints nothing of its own: no frame and no
// background behind or around its content, so the window's backdrop shows
// through. Its content fills the width and scrolls up and down.
class ClearScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ClearScrollArea(QWidget *content, QWidget *parent = nullptr);
};
