#pragma once


#include <QWidget>

// The page of the localhost section.
// It reaches the model through AppModel::shared().
class LocalhostView : public QWidget {
    Q_OBJECT
public:
    explicit LocalhostView(QWidget *parent = nullptr);
};
