#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>
#include <utility>

// A row of segments of which at most one is on, like a picker of a few
// choices. Everything is painted from the current palette at paint time, so a
// change of appearance shows at once in both schemes.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    // Each choice as (value, title), left to right.
    explicit SegmentedControl(const QList<std::pair<QString, QString>> &choices, QWidget *parent = nullptr);

    QAbstractButton *segment(const QString &value) const { return segments_.value(value); }
    // Turns on the segment of `value` and every other off; a value that is no
    // choice leaves all of them off.
    void setValue(const QString &value);

signals:
    // The user clicked the segment of `value`.
    void chosen(const QString &value);

private:
    QHash<QString, QAbstractButton *> segments_;
};
