#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One section of a grouped form: an optional header above, rows on a rounded
// surface with hairlines between the rows that show, and an optional footer
// below. Every grouped form (the guard page, the settings window) is drawn by
// it, so they keep one look.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString &header = {}, const QString &footer = {}, QWidget *parent = nullptr);

    static constexpr int rowPadH = 12;
    static constexpr int rowPadV = 8;

    QLabel *header() const { return header_; }
    QLabel *footer() const { return footer_; }
    // Adds a row at the end, or before row `at`.
    void addRow(QWidget *row, int at = -1);
    // A row of a title (or any widget) and a control at the trailing edge.
    static QWidget *labelledRow(QWidget *label, QWidget *control);
    static QWidget *paddedRow(QWidget *content);

private:
    QLabel *header_ = nullptr;
    QLabel *footer_ = nullptr;
    QWidget *group_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};
