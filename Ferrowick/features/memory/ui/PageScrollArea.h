#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

// A page's vertical scroll view without a frame or a background of its own,
// so the window's backdrop shows through, holding one column of content with
// the given inset and spacing. `column` receives the column's layout.
QScrollArea *pageScrollArea(int inset, int spacing, QVBoxLayout **column, QWidget *parent = nullptr);
