#pragma once

#include <QWidget>

// What both widgets show without a fresh snapshot: a memory chip and a line
// asking the user to open the application.
class Missing : public QWidget {
    Q_OBJECT
public:
    explicit Missing(QWidget *parent = nullptr);
};
