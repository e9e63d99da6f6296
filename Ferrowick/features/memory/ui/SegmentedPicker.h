#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of mutually exclusive segments on one rounded track, the chosen one
// raised. Its label is for accessibility only and is not shown.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QString &label, const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const { return current_; }
    // Selects a segment without emitting `activated`.
    void setCurrentIndex(int index);
    QAbstractButton *segment(int index) const { return segments_.value(index); }
    qsizetype count() const { return segments_.size(); }

signals:
    // The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> segments_;
    QButtonGroup *group_ = nullptr;
    int current_ = 0;
};
