#pragma once

#include <QWidget>

// A thin capsule filled to a share between 0 and 1, in yellow: an app's
// energy impact against a scale.
class EnergyGauge : public QWidget {
    Q_OBJECT
public:
    explicit EnergyGauge(double share, QWidget *parent = nullptr);

    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double share_;
};
