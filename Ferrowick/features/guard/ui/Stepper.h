#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

// A value stepped up and down within a range, titled by a text made from the
// value ("after 30 min unused").
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(std::function<QString(int)> title, int minimum, int maximum, int step, QWidget *parent = nullptr);

    int value() const { return value_; }
    // Shows a value without announcing it.
    void setValue(int value);
    QString text() const;
    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

signals:
    // The user stepped to a new value.
    void stepped(int value);

private:
    void stepBy(int steps);
    void sync();

    std::function<QString(int)> title_;
    int minimum_, maximum_, step_;
    int value_ = 0;
    QLabel *label_ = nullptr;
    QToolButton *down_ = nullptr;
    QToolButton *up_ = nullptr;
};
