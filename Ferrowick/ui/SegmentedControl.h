#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <utility>

// A row of segments on one rounded track, the chosen one raised, like a
// picker of a few choices. The owner decides what is chosen: a click only
// says which segment was pressed, so a choice that did not take never shows.
// Everything is painted from the current palette at paint time, so a change
// of appearance shows at once in both schemes.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    // Each choice as (value, title), left to right.
    explicit SegmentedControl(const QList<std::pair<QString, QString>> &choices, QWidget *parent = nullptr);
    // Choices whose values are their positions, for pickers indexed by place.
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    QAbstractButton *segment(const QString &value) const;
    QAbstractButton *segmentAt(int index) const { return segments_.value(index); }
    qsizetype count() const { return segments_.size(); }
    // The chosen value; empty when none is.
    QString value() const;
    int currentIndex() const;
    // Turns on the segment of `value` and every other off; a value that is no
    // choice leaves all of them off. Emits nothing.
    void setValue(const QString &value);
    void setCurrentIndex(int index);

signals:
    // The user pressed the segment of `value` (at `index`).
    void chosen(const QString &value);
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QString> values_;
    QList<QAbstractButton *> segments_;
};
