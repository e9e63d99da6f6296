#pragma once


#include <QWidget>

// The page of the vitals section.
// It reaches the model through AppModel::shared().
class VitalsView : public QWidget {
    Q_OBJECT
public:
    explicit VitalsView(QWidget *parent = nullptr);
};
