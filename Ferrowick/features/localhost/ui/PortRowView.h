#pragma once

#include "Ferrowick/model/PortRow.h"

#include <QWidget>

class QLabel;

// One server of the localhost list: health dot, ":port", the container's or
// owner's name with a box when it is a container's and a Wi-Fi mark when it
// is shared, the health summary and folder, then memory and age when the
// process is known.
class PortRowView : public QWidget {
    Q_OBJECT
public:
    PortRowView(const PortRow &row, bool shared, QWidget *parent = nullptr);

    const PortRow &row() const { return row_; }
    bool shared() const { return shared_; }

    // "<summary>" or "<summary> · <folder name>".
    static QString detailLine(const PortRow &row);

    QString nameText() const;
    QString detailText() const;
    // Empty when the row shows none.
    QString memoryText() const;
    QString ageText() const;
    bool showsContainerMark() const;
    bool showsSharedMark() const;

private:
    PortRow row_;
    bool shared_ = false;
    QLabel *name_ = nullptr;
    QLabel *detail_ = nullptr;
    QLabel *memory_ = nullptr;
    QLabel *age_ = nullptr;
    QLabel *box_ = nullptr;
    QLabel *wifi_ = nullptr;
};
