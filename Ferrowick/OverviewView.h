#pragma once


#include <QWidget>

// The page of the overview section.
// It reaches the model through AppModel::shared().
class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(QWidget *parent = nullptr);
};
