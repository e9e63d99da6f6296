#pragma once


#include <QWidget>

// The page of the clean section.
// It reaches the model through AppModel::shared().
class CleanView : public QWidget {
    Q_OBJECT
public:
    explicit CleanView(QWidget *parent = nullptr);
};
