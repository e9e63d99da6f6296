#pragma once

#include <QScrollArea>

class QVBoxLayout;

// A vertical scroll area that paints nothing of its own: no frame and no
// background behind or around its content, so the window's backdrop shows
// through. Its content fills the width and scrolls up and down.
class ClearScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ClearScrollArea(QWidget *content, QWidget *parent = nullptr);

    // A page's scroll area holding one column of content with the given
    // inset and spacing; `column` receives the column's layout.
    static ClearScrollArea *withColumn(int inset, int spacing, QVBoxLayout **column, QWidget *parent = nullptr);
};
