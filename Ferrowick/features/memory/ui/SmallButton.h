#pragma once

#include <QString>

class QPushButton;
class QWidget;

// A small bordered button in the caption font; a destructive one is tinted
// red. Its colours follow the appearance.
QPushButton *smallButton(const QString &title, bool destructive, QWidget *parent = nullptr);
